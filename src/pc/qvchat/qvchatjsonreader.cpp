/*
 * Turns the decrypted bytes of one entry into a QvchatContent without holding the whole text.
 * readChatJson wraps the read callback in a stream buffer, and the JSON library pulls characters
 * from it and reports what it finds to ChatSax. ChatSax passes these events to one of two DOM
 * builders, one for the top object and one for the list element being read; a finished element
 * goes to the message store and its DOM is dropped. The chat's own fields are taken from the top
 * object once parsing ends. linkMedia is a later step, because it needs the extracted files.
 */
#include "pc/qvchat/qvchatjsonreader.h"

#include "core/jsonutil.h"
#include "pc/qvchat/qvchatformat.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <istream>
#include <streambuf>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

namespace {

[[noreturn]] void damaged()
{
    throw QvchatException(damagedMessage());
}

constexpr qint64 SLICE = QVCHAT_CHUNK;

// The entry's plain bytes as a stream, decrypted slice by slice.
class EntryBuffer : public std::streambuf {
public:
    // The buffer is no larger than the entry needs: size 100 gives 100 bytes, 200000 gives 65536
    // and 0 still gives 1. The callback is held by reference, so it must outlive this object.
    EntryBuffer(qint64 size, const ReadPlain& read, QByteArray* keep)
        : m_left(size), m_read(read), m_keep(keep),
          m_buf(static_cast<qsizetype>(std::min(SLICE, std::max<qint64>(size, 1))), '\0')
    {}

    void drain()
    {
        // Marking the whole buffer as consumed makes the next underflow() load a new slice;
        // otherwise it would return the same unread character forever.
        while (underflow() != traits_type::eof())
            setg(m_buf.data(), m_buf.data() + m_buf.size(), m_buf.data() + m_buf.size());
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (m_left == 0)
            return traits_type::eof();
        // An entry of 150000 bytes arrives as slices of 65536, 65536 and 18928.
        const qint64 n = std::min<qint64>(m_left, m_buf.size());
        m_read(m_buf.data(), n);
        // Bytes read by drain() pass through here too, so the kept copy is the whole entry even
        // when parsing stopped early.
        if (m_keep)
            m_keep->append(m_buf.constData(), static_cast<qsizetype>(n));
        m_left -= n;
        setg(m_buf.data(), m_buf.data(), m_buf.data() + n);
        // to_int_type keeps a 0xFF byte distinct from eof(), which a plain cast of a signed char
        // would not.
        return traits_type::to_int_type(*gptr());
    }

private:
    qint64 m_left;
    const ReadPlain& m_read;
    QByteArray* m_keep;
    QByteArray m_buf;
};

// A text field that may be null; any other kind means the entry is malformed.
std::optional<QString> nullableText(const Core::Json& o, const char* key)
{
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        damaged();
    return Core::fromStd(it->get<std::string>());
}

// A number read as a whole integer; floats are truncated, values out of range and other
// kinds fall back (a plain cast of a huge double is undefined).
qint64 wholeNumber(const Core::Json& o, const char* key)
{
    auto it = o.find(key);
    if (it == o.end())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // The limits lie just inside the qint64 range of about 9.22e18 either way. 12.9 becomes
        // 12, while 1e19 fails the test and ends as 0.
        if (d > -9.2e18 && d < 9.2e18)
            return static_cast<qint64>(d);
    }
    return 0;
}

// An unreadable date rejects the message, while a missing id or type becomes 0 and a missing text
// becomes empty.
QvchatMessage messageFromJson(const Core::Json& m)
{
    if (!m.is_object())
        damaged();
    QvchatMessage msg;
    msg.id = wholeNumber(m, "id");
    msg.fromMe = Core::jsonBool(m, "fromMe");
    const auto date = parseIsoLocal(Core::jsonString(m, "date"));
    if (!date)
        damaged();
    msg.date = *date;
    msg.text = nullableText(m, "text").value_or(QString());
    // Clamped before narrowing, so 3000000000 becomes INT_MAX instead of wrapping to a negative
    // type.
    msg.type = static_cast<int>(std::clamp<qint64>(wholeNumber(m, "type"), INT_MIN, INT_MAX));
    msg.sender = nullableText(m, "sender");
    msg.media = nullableText(m, "media");
    return msg;
}

using DomParser = nlohmann::detail::json_sax_dom_parser<Core::Json>;

// Builds the top object as a DOM, except for the elements of its "messages" list: each
// of those is built alone, turned into a message and dropped.
class ChatSax {
public:
    using Json = Core::Json;

    explicit ChatSax(QvchatMessageStore& messages) : m_messages(messages), m_top(m_topValue, false) {}

    const Json& top() const { return m_topValue; }
    // A message of the final "messages" list was malformed.
    bool badMessage() const { return m_badMessage; }

    bool null()
    {
        return value([](DomParser& p) { return p.null(); });
    }
    bool boolean(bool v)
    {
        return value([&](DomParser& p) { return p.boolean(v); });
    }
    bool number_integer(Json::number_integer_t v)
    {
        return value([&](DomParser& p) { return p.number_integer(v); });
    }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        return value([&](DomParser& p) { return p.number_unsigned(v); });
    }
    bool number_float(Json::number_float_t v, const Json::string_t& s)
    {
        return value([&](DomParser& p) { return p.number_float(v, s); });
    }
    bool string(Json::string_t& v)
    {
        return value([&](DomParser& p) { return p.string(v); });
    }
    bool binary(Json::binary_t&) { return false; }

    bool key(Json::string_t& k)
    {
        // Depth 1 is directly inside the top object, so a "messages" key nested deeper is ordinary
        // data. Any other key at depth 1 clears the flag, which keeps its array from being taken
        // for the list.
        if (m_depth == 1 && k == "messages") {
            // A later "messages" replaces an earlier one, as in a DOM.
            m_messages.clear();
            m_badMessage = false;
            m_messagesNext = true;
        } else if (m_depth == 1) {
            m_messagesNext = false;
        }
        return inElement() ? m_element->key(k) : m_top.key(k);
    }

    bool start_object(std::size_t n)
    {
        return start([&](DomParser& p) { return p.start_object(n); }, false);
    }
    bool start_array(std::size_t n)
    {
        return start([&](DomParser& p) { return p.start_array(n); }, true);
    }
    bool end_object()
    {
        return end([](DomParser& p) { return p.end_object(); });
    }
    bool end_array()
    {
        return end([](DomParser& p) { return p.end_array(); });
    }

    // Returning false makes sax_parse return false; readChatJson reports the damage after draining
    // the entry.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // While the list is open, depth 2 is the list itself and depth 3 an object or array that is
    // one of its elements. A scalar seen at depth 2 is therefore an element too.
    bool inElement() const { return m_inMessages && m_depth >= 2; }

    template <typename F>
    bool value(F&& f)
    {
        if (m_depth == 0)
            damaged(); // the entry must be an object
        if (!inElement())
            return f(m_top);
        // Does nothing inside a message already begun. For a bare scalar such as the 5 in
        // "messages":[5] it starts an element that is ended just below, and messageFromJson then
        // refuses it as not being an object.
        beginElement();
        const bool ok = f(*m_element);
        if (m_depth == 2)
            endElement();
        return ok;
    }

    template <typename F>
    bool start(F&& f, bool array)
    {
        if (m_depth == 0 && array)
            damaged();
        if (++m_depth > Core::MAX_JSON_DEPTH)
            damaged();
        // The list's own brackets go to the top builder but its elements do not, so the top object
        // ends up with an empty "messages" array. In {"messages":[{"id":1}]} the depths are 1 for
        // the outer object, 2 for the list and 3 for the message.
        if (m_depth == 2 && m_messagesNext && array && !m_inMessages) {
            m_inMessages = true;
            return f(m_top);
        }
        if (m_inMessages && m_depth == 3)
            beginElement();
        return m_inMessages && m_depth >= 3 ? f(*m_element) : f(m_top);
    }

    template <typename F>
    bool end(F&& f)
    {
        // The level being closed is the depth before the decrement: 3 finishes a message, 2
        // finishes the list and sends later events back to the top builder.
        const int depth = m_depth--;
        if (m_inMessages && depth >= 3) {
            const bool ok = f(*m_element);
            if (depth == 3)
                endElement();
            return ok;
        }
        if (m_inMessages && depth == 2)
            m_inMessages = false;
        return f(m_top);
    }

    void beginElement()
    {
        if (!m_element) {
            m_elementValue = Json();
            m_element.emplace(m_elementValue, false);
        }
    }

    void endElement()
    {
        // The value is taken out and the builder dropped before anything can return, so each way
        // out leaves the state ready for the next element.
        const Json value = std::exchange(m_elementValue, Json());
        m_element.reset();
        // After one bad message the rest of this list is still parsed but discarded, until a new
        // "messages" key resets the flag.
        if (m_badMessage)
            return;
        QvchatMessage msg;
        try {
            msg = messageFromJson(value);
        } catch (const QvchatException&) {
            // Held back: a later "messages" key would replace this list, as in a document.
            m_badMessage = true;
            m_messages.clear();
            return;
        }
        m_messages.append(msg);
    }

    QvchatMessageStore& m_messages;
    // The builders write into these values by reference, so each value is declared before its
    // builder and a ChatSax must not be copied.
    Json m_topValue;
    DomParser m_top;
    Json m_elementValue;
    std::optional<DomParser> m_element;
    int m_depth = 0;
    bool m_messagesNext = false;
    bool m_inMessages = false;
    bool m_badMessage = false;
};

} // namespace

QvchatContent readChatJson(qint64 size, const ReadPlain& read, bool keepText)
{
    QvchatContent c;
    EntryBuffer buffer(size, read, keepText ? &c.chatJson : nullptr);
    std::istream stream(&buffer);
    ChatSax sax(c.messages);
    // sax_parse is strict by default, so further text after the closing brace also makes it fail.
    const bool ok = Core::Json::sax_parse(stream, &sax);
    // Every byte of the entry is read, so that the cipher stays in step for the next one.
    buffer.drain();
    const Core::Json& json = sax.top();
    if (!ok || !json.is_object() || sax.badMessage())
        damaged();
    c.name = nullableText(json, "name").value_or(QString());
    c.jid = nullableText(json, "jid").value_or(QString());
    c.group = Core::jsonBool(json, "group");
    c.phone = nullableText(json, "phone");
    c.exportedAt = parseIsoLocal(Core::jsonString(json, "exportedAt")).value_or(QDateTime::currentDateTime());
    // The top builder holds an array here if a list was read. A missing or null list means a chat
    // without messages; a number, text or object is refused.
    const auto messages = json.find("messages");
    if (messages != json.end() && !messages->is_null() && !messages->is_array())
        damaged();
    return c;
}

void linkMedia(QvchatContent& c, const QHash<QString, QString>& extracted)
{
    c.media.clear();
    for (qsizetype i = 0; i < c.messages.size(); ++i) {
        // mediaAt and idAt read the stored record directly, so no message text is decoded here. A
        // name without an extracted file leaves its message out of c.media.
        const std::optional<QString> media = c.messages.mediaAt(i);
        if (!media)
            continue;
        const auto file = extracted.constFind(*media);
        if (file != extracted.cend())
            c.media.insert(c.messages.idAt(i), *file);
    }
}

} // namespace Pc::Qvchat
