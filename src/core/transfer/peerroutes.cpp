/*
 * Answers info and register with the same descriptor bytes, built once in the constructor, and
 * hands a paired device's note to the port. Each handler is a coroutine that the router reaches
 * through a lambda added by addRoutes. Register and note first await the JSON body, then build the
 * sender's descriptor from it and the peer address. Refusals of a note leave as exceptions, so its
 * reply is written only after the port has received the text.
 */
#include "core/transfer/peerroutes.h"

#include "core/errors.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/router.h"
#include "core/log.h"
#include "core/refusallog.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

// Counted in UTF-16 units of the trimmed text: a character outside the basic plane, such as an
// emoji, counts as two.
constexpr qsizetype MAX_NOTE_CHARS = 100'000;
const QByteArray JSON_TYPE = "application/json; charset=utf-8";

// A missing key and an explicit null both give nullopt; a value of another type throws instead of
// passing for absent.
std::optional<QString> optionalText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw VellmoraError(u"tipo errato per \"%1\""_s.arg(QLatin1StringView(key)));
    return fromStd(it->get<std::string>());
}

} // namespace

// The JSON is made from m_info, not from the moved-from parameter; this relies on m_info being
// declared before m_infoJson.
PeerRoutes::PeerRoutes(Identity::DeviceInfo info, PeerPort& port)
    : m_info(std::move(info)), m_port(port), m_infoJson(dumpJson(m_info.toJson()))
{}

void PeerRoutes::addRoutes(Http::Router& router)
{
    // The lambdas hold this object's bare pointer, so it must outlive their use by the router.
    router.add("GET", u"/api/localsend/v2/info"_s, [this](auto& q, auto& r) { return info(q, r); });
    router.add("POST", u"/api/localsend/v2/register"_s, [this](auto& q, auto& r) { return registerPeer(q, r); });
    router.add("POST", u"/api/vellmora/v1/note"_s, [this](auto& q, auto& r) { return note(q, r); });
}

QCoro::Task<> PeerRoutes::info(Http::HttpRequest&, Http::HttpResponse& response)
{
    response.send(200, JSON_TYPE, m_infoJson);
    co_return;
}

QCoro::Task<> PeerRoutes::registerPeer(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const Json body = co_await Http::Router::readJson(request);
    const QString peer = request.peerAddressText();
    const auto sender = Identity::DeviceInfo::fromJson(body, peer);
    RefusalLog::info(peer, u"Si è presentato %1 (%2)"_s.arg(sender.alias, peer));
    response.send(200, JSON_TYPE, m_infoJson);
}

QCoro::Task<> PeerRoutes::note(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const Json body = co_await Http::Router::readJson(request);
    const auto infoIt = body.find("info");
    const Json info = infoIt == body.end() || infoIt->is_null() ? Json::object() : *infoIt;
    const auto sender = Identity::DeviceInfo::fromJson(info, request.peerAddressText());
    const QString text = optionalText(body, "text").value_or(QString()).trimmed();
    const auto token = optionalText(body, "token");
    // Checked before the length, so an unpaired sender gets 403 even for an empty note.
    if (!m_port.isPaired(sender, token))
        throw UserError(403, Core::tr(u"Questo dispositivo non è abbinato."_s));
    if (text.isEmpty() || text.size() > MAX_NOTE_CHARS)
        throw UserError(400, Core::tr(u"Nota vuota o troppo lunga."_s));
    const QString name = m_port.nameOf(sender);
    // The log gets the length of the note, not its text.
    Log::i(u"Nota ricevuta da %1 (%2 caratteri)"_s.arg(name).arg(text.size()));
    m_port.noteReceived(name, text);
    Http::Router::json(response, 200, Json::object());
}

} // namespace Core::Transfer
