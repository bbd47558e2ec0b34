/*
 * Converts an index entry to and from a JSON object with short keys, one object per line in the
 * written form. The simdjson reader and the Json reader send each member through keyOf and
 * setField; a member that fits no field goes to the entry's unknown list, and appendLine writes it
 * out again, so foreign data survives a rewrite. While reading, a key sits either in its field or
 * in that list, and its last value wins.
 */
#include "core/transfer/indexentry.h"

#include "core/fastjson.h"
#include "core/jsontext.h"
#include "core/transfer/streamdigest.h"

#include <algorithm>
#include <limits>

namespace Core::Transfer::IndexEntryCodec {
namespace {

enum class Key { PhonePath, Size, Modified, Removal, KeptPath, Digest, Other };

Key keyOf(std::string_view key)
{
    // The switch settles every key of one character, so Verify::INDEX_KEY is recognised only while
    // it is longer than that.
    if (key.size() == 1) {
        switch (key[0]) {
        case 'p': return Key::PhonePath;
        case 's': return Key::Size;
        case 'm': return Key::Modified;
        case 'r': return Key::Removal;
        case 'k': return Key::KeptPath;
        default: return Key::Other;
        }
    }
    return key == Verify::INDEX_KEY ? Key::Digest : Key::Other;
}

// Gives null for Size, Digest and Other. setField dereferences the result unchecked, so it must
// handle the first two itself and never be called with Other.
std::optional<QString>* textField(IndexEntry& entry, Key key)
{
    switch (key) {
    case Key::PhonePath: return &entry.phonePath;
    case Key::Modified: return &entry.modified;
    case Key::Removal: return &entry.removal;
    case Key::KeptPath: return &entry.keptPath;
    default: return nullptr;
    }
}

// A member given twice keeps its first place and its last value, as in any JSON object.
void putUnknown(IndexEntry& entry, std::string_view key, Json value)
{
    for (auto& [name, held] : entry.unknown) {
        if (name == key) {
            held = std::move(value);
            return;
        }
    }
    entry.unknown.emplace_back(std::string(key), std::move(value));
}

void dropUnknown(IndexEntry& entry, std::string_view key)
{
    if (!entry.unknown.empty())
        std::erase_if(entry.unknown, [key](const auto& member) { return member.first == key; });
}

void clearField(IndexEntry& entry, Key key)
{
    // Other matches no branch, so the readers may pass any key here.
    if (auto* text = textField(entry, key))
        text->reset();
    else if (key == Key::Size)
        entry.size.reset();
    else if (key == Key::Digest)
        entry.digest.reset();
}

// Sets the field of a known key from its value; false when the value is not of the field's
// type (the member is then kept as an unknown one).
bool setField(IndexEntry& entry, Key key, const std::string_view* text, const std::optional<qint64>& number)
{
    if (key == Key::Size) {
        if (!number)
            return false;
        entry.size = number;
    } else if (key == Key::Digest) {
        if (!text || !isDigestText(*text))
            return false;
        // Copies the characters, so the entry does not depend on the parser's buffer.
        entry.digest = QByteArray(text->data(), qsizetype(text->size()));
    } else {
        if (!text)
            return false;
        *textField(entry, key) = FastJson::qstringOf(*text);
    }
    return true;
}

void appendText(std::string& out, const char* key, const std::optional<QString>& value)
{
    // An absent value writes nothing, while an empty text is written as "", so the two stay
    // distinct when read back.
    if (!value)
        return;
    out += ",\"";
    out += key;
    out += "\":";
    const QByteArray utf8 = value->toUtf8();
    JsonText::appendString(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace

bool isDigestText(std::string_view text)
{
    // Upper-case digits fail as well; such a member is then kept as an unknown one.
    if (text.size() != std::size_t(Verify::HEX_LENGTH))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void appendLine(std::string& out, const QString& path, const IndexEntry& entry)
{
    // The path always comes first, so every later member can start with its own comma. Path
    // "a.jpg" with only size 5 gives {"f":"a.jpg","s":5} and a line feed.
    out += "{\"f\":";
    const QByteArray utf8 = path.toUtf8();
    JsonText::appendString(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
    appendText(out, "p", entry.phonePath);
    if (entry.size) {
        out += ",\"s\":";
        out += std::to_string(*entry.size);
    }
    appendText(out, "m", entry.modified);
    appendText(out, "r", entry.removal);
    appendText(out, "k", entry.keptPath);
    if (entry.digest) {
        out += ",\"";
        out += Verify::INDEX_KEY;
        out += "\":";
        JsonText::appendString(out, std::string_view(entry.digest->constData(), std::size_t(entry.digest->size())));
    }
    for (const auto& [key, value] : entry.unknown) {
        out += ',';
        JsonText::appendString(out, key);
        out += ':';
        JsonText::appendValue(out, value);
    }
    out += "}\n";
}

IndexEntry fromObject(const simdjson::dom::object& object, std::optional<QString>& path)
{
    using Type = simdjson::dom::element_type;
    IndexEntry entry;
    for (const auto member : object) {
        const Type type = member.value.type();
        const bool isText = type == Type::STRING;
        std::string_view text;
        if (isText)
            text = FastJson::stringOf(member.value);
        // The last path member decides: one that is not text clears an earlier path. Without any
        // such member, `path` keeps what the caller passed in.
        if (member.key == PATH_KEY) {
            if (isText)
                path = FastJson::qstringOf(text);
            else
                path.reset();
            continue;
        }
        const Key key = keyOf(member.key);
        std::optional<qint64> number;
        std::int64_t integer = 0;
        // A number above the qint64 maximum arrives as UINT64 and fails get_int64, and 5.0 is a
        // double; both leave `number` empty, so a size written that way is kept as unknown.
        if ((type == Type::INT64 || type == Type::UINT64) && member.value.get_int64().get(integer) == simdjson::SUCCESS)
            number = integer;
        if (key != Key::Other && setField(entry, key, isText ? &text : nullptr, number)) {
            // For {"s":"x","s":5} the first member went to the unknown list; it must leave now, or
            // appendLine would write "s" twice.
            dropUnknown(entry, member.key);
            continue;
        }
        // The reverse case: {"s":5,"s":"x"} loses the size 5 and keeps "x" as unknown.
        clearField(entry, key);
        putUnknown(entry, member.key, FastJson::toJson(member.value));
    }
    return entry;
}

IndexEntry fromJson(const Json& object)
{
    IndexEntry entry;
    // Anything but an object gives an empty entry, not an error.
    if (!object.is_object())
        return entry;
    for (const auto& [name, value] : object.items()) {
        if (name == PATH_KEY)
            continue;
        const Key key = keyOf(name);
        const std::string_view text = value.is_string() ? std::string_view(value.get_ref<const std::string&>())
                                                        : std::string_view();
        // The range is checked before the conversion because get would turn 9223372036854775808
        // into a negative size without complaint.
        std::optional<qint64> number;
        if (value.is_number_integer()
            && (!value.is_number_unsigned()
                || value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())))
            number = value.get<qint64>();
        if (key != Key::Other && setField(entry, key, value.is_string() ? &text : nullptr, number)) {
            dropUnknown(entry, name);
            continue;
        }
        clearField(entry, key);
        putUnknown(entry, name, value);
    }
    return entry;
}

Json toJson(const IndexEntry& entry)
{
    std::string line;
    // The empty path only fills the place that appendLine always writes; it is erased again below.
    appendLine(line, QString(), entry);
    // The line's own text read back, so that this object and the line never disagree.
    Json object = Json::parse(line);
    object.erase(PATH_KEY);
    return object;
}

} // namespace Core::Transfer::IndexEntryCodec
