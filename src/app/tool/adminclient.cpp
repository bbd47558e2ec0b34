/*
 * Carries one administration request to whichever side can act on it. The lock file decides: if it
 * can be taken at once, the request is applied here to the saved settings; if not, it goes out as
 * a file in the admin folder, and the answer comes back as another file. Either way the answer is
 * a JSON object whose "ok" tells adminRequest() to return the rest or to throw its message.
 */
#include "app/tool/adminclient.h"

#include "app/tool/toolio.h"
#include "core/atomicfile.h"
#include "core/privatefiles.h"
#include "core/translations.h"
#include "pc/admin/adminrequest.h"
#include "pc/settings/pcsettings.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QUuid>
#include <QCoro/QCoroTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Json;

namespace App::Tool {

namespace {

// A running PC answers within moments; a save on a slow disk may take a few seconds.
constexpr auto ANSWER_LIMIT = 20s;

QCoro::Task<Json> askRunningPc(Json request)
{
    // The random name ties the request to its answer, so two tools asking at the same time do not
    // read each other's.
    const QString base = QDir(Pc::Admin::adminDir()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString requestPath = base + QLatin1StringView(Pc::Admin::REQUEST_SUFFIX);
    const QString answerPath = base + QLatin1StringView(Pc::Admin::ANSWER_SUFFIX);
    Core::writeFileAtomically(requestPath, Core::dumpJson(request), Core::FileAccess::OwnerOnly);
    const QDeadlineTimer deadline(ANSWER_LIMIT);
    while (!QFile::exists(answerPath)) {
        if (deadline.hasExpired()) {
            // Withdrawn, so that a request reported as failed is not left to be carried out later.
            QFile::remove(requestPath);
            throw ToolError(
                Core::tr(u"Vellmora+ è in esecuzione su questo PC ma non risponde: guarda il suo registro."_s));
        }
        co_await QCoro::sleepFor(50ms);
    }
    QFile file(answerPath);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    QFile::remove(answerPath);
    auto answer = Core::parseJson(bytes);
    if (!answer || !answer->is_object())
        throw ToolError(Core::tr(u"Risposta non valida da Vellmora+."_s));
    co_return *answer;
}

QCoro::Task<Json> changeStoppedPc(Json request)
{
    const QString command = Core::fromStd(request.value("command", std::string()));
    if (command == u"pair-link"_s)
        throw ToolError(Core::tr(
            u"Vellmora+ non è in esecuzione su questo PC, e il link di abbinamento cambia a ogni avvio: avvialo (vellmora --headless o systemctl --user start vellmora) e ripeti."_s));
    Pc::Settings::PcSettings settings = co_await Pc::Settings::PcSettings::load();
    if (command == u"phones"_s) {
        Json phones{{"ok", true}, {"phones", Pc::Admin::phonesJson(settings, QDateTime::currentDateTime())}};
        co_return phones;
    }
    Json answer;
    try {
        // A refused change becomes an answer with "ok" false and returns before save(), so the
        // file keeps its old settings.
        answer = Pc::Admin::applyChange(settings, request);
    } catch (const Core::VellmoraError& e) {
        answer = Json{{"ok", false}, {"message", Core::toStd(e.message())}};
        co_return answer;
    }
    co_await settings.save();
    answer["ok"] = true;
    co_return answer;
}

} // namespace

QCoro::Task<Json> adminRequest(Json request)
{
    Core::makePrivateDir(Pc::Admin::adminDir());
    // Held while a stopped PC's settings change, so that a PC starting meanwhile waits.
    QLockFile lock(Pc::Admin::lockPath());
    // Age alone never makes the lock stale: a program may hold it for days.
    lock.setStaleLockTime(0);
    Json answer;
    if (lock.tryLock(0))
        answer = co_await changeStoppedPc(std::move(request));
    else
        answer = co_await askRunningPc(std::move(request));
    // An answer without "ok" counts as a refusal.
    if (!answer.value("ok", false))
        throw ToolError(Core::fromStd(answer.value("message", std::string())));
    answer.erase("ok");
    co_return answer;
}

} // namespace App::Tool
