#include "core/transfer/prepareuploadbody.h"

#include "core/fastjson.h"
#include "core/isodatetime.h"
#include "core/jsonsurrogates.h"
#include "core/transfer/storepaths.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

using FastJson::arrayOf;
using FastJson::objectOf;
using FastJson::stringOf;
using FastJson::toJson;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// True when no object other than the file list has more than MAX_OBJECT_KEYS members
// (a key given twice counts twice).
bool narrowEnough(element value)
{
    if (value.type() == element_type::ARRAY) {
        for (element item : arrayOf(value))
            if (!narrowEnough(item))
                return false;
        return true;
    }
    if (value.type() != element_type::OBJECT)
        return true;
    const object members = objectOf(value);
    if (qsizetype(members.size()) > PrepareUploadBody::MAX_OBJECT_KEYS)
        return false;
    for (const auto member : members)
        if (!narrowEnough(member.value))
            return false;
    return true;
}

// Whether arrays and objects nest deeper than maxDepth; `depth` is the value's own level
// when it is one of them. For a parsed text this is the nesting of its brackets.
bool nestsDeeperThan(element value, int maxDepth, int depth = 1)
{
    if (value.type() == element_type::ARRAY) {
        if (depth > maxDepth)
            return true;
        for (element item : arrayOf(value))
            if (nestsDeeperThan(item, maxDepth, depth + 1))
                return true;
    } else if (value.type() == element_type::OBJECT) {
        if (depth > maxDepth)
            return true;
        for (const auto member : objectOf(value))
            if (nestsDeeperThan(member.value, maxDepth, depth + 1))
                return true;
    }
    return false;
}

// The last member named key (a key given twice keeps its last value), or none.
std::optional<element> memberOf(element value, std::string_view key)
{
    if (value.type() != element_type::OBJECT)
        return std::nullopt;
    std::optional<element> found;
    for (const auto member : objectOf(value))
        if (member.key == key)
            found = member.value;
    return found;
}

std::optional<QString> stringMember(element value, std::string_view key)
{
    const auto member = memberOf(value, key);
    if (!member || member->type() != element_type::STRING)
        return std::nullopt;
    return FastJson::qstringOf(stringOf(*member));
}

// A file's size: a whole number from 0 to the largest 64-bit signed value (a fraction is
// cut, a missing or non-numeric size is 0); -1 for a number outside that range, which
// refuses that file alone.
qint64 sizeMember(element value)
{
    const auto member = memberOf(value, "size");
    if (!member)
        return 0;
    switch (member->type()) {
    case element_type::INT64: return std::max<qint64>(-1, member->get_int64().value_unsafe());
    case element_type::UINT64: {
        const std::uint64_t n = member->get_uint64().value_unsafe();
        return n > std::uint64_t(std::numeric_limits<qint64>::max()) ? -1 : qint64(n);
    }
    case element_type::DOUBLE: {
        const double d = member->get_double().value_unsafe();
        // 2^63 is the first double beyond the range.
        return d >= 0 && d < 9223372036854775808.0 ? qint64(d) : -1;
    }
    default: return 0;
    }
}

OfferedFile offeredFile(std::string_view id, element value)
{
    OfferedFile file;
    file.id = FastJson::qstringOf(id);
    file.fileName = stringMember(value, "fileName").value_or(QString());
    file.size = sizeMember(value);
    if (const auto metadata = memberOf(value, "metadata")) {
        file.modified = parseWireTime(stringMember(*metadata, "modified"));
        file.original = stringMember(*metadata, "original");
    }
    return file;
}

// The top-level object read into the body: "files" objects become the list (a file id sent
// twice keeps its first place and its last value), every other member stays JSON.
PrepareUploadBody::Problem readTopLevel(object top, qsizetype maxFiles, PrepareUploadBody& parsed)
{
    using Problem = PrepareUploadBody::Problem;
    Json root = Json::object();
    qsizetype members = 0;
    bool sawFileList = false;
    std::vector<std::pair<std::string_view, element>> files;
    std::unordered_map<std::string_view, std::size_t> fileIndex;
    for (const auto member : top) {
        if (member.key != "files" || member.value.type() != element_type::OBJECT) {
            if (++members > PrepareUploadBody::MAX_OBJECT_KEYS || !narrowEnough(member.value))
                return Problem::NotJson;
            root[std::string(member.key)] = toJson(member.value);
            continue;
        }
        sawFileList = true;
        for (const auto entry : objectOf(member.value)) {
            if (!narrowEnough(entry.value))
                return Problem::NotJson;
            const auto known = fileIndex.find(entry.key);
            if (known != fileIndex.end()) {
                files[known->second].second = entry.value;
                continue;
            }
            if (qsizetype(files.size()) >= maxFiles)
                return Problem::TooManyFiles;
            fileIndex.emplace(entry.key, files.size());
            files.emplace_back(entry.key, entry.value);
        }
    }
    if (!sawFileList)
        return Problem::NoFileList;
    const auto it = root.find("info");
    parsed.info = it == root.end() ? Json() : *it;
    const auto extension = root.find("vellmora");
    parsed.extension = extension == root.end() ? Json() : *extension;
    parsed.files.reserve(files.size());
    for (const auto& [id, value] : files)
        parsed.files.push_back(offeredFile(id, value));
    return Problem::None;
}

} // namespace

std::optional<QDateTime> parseWireTime(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    if (auto usual = parseUtcIsoText(*text)) // the form phones send, read fast
        return usual;
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return t.isValid() ? std::optional<QDateTime>(std::move(t)) : std::nullopt;
}

PrepareUploadBody PrepareUploadBody::parse(const QByteArray& body, qsizetype maxFiles)
{
    PrepareUploadBody parsed;
    // A batch of hundreds of files is read at the speed of the reader built for it; the
    // general one spent most of a no-change backup's time on the PC here.
    simdjson::dom::parser reader;
    element root;
    auto error = reader.parse(body.constData(), std::size_t(body.size())).get(root);
    // Too deep is told before anything else. The text is scanned for it only when it did not
    // parse; a parsed document shows its nesting itself, at a fraction of the cost.
    if (error ? jsonNestsDeeperThan(body, MAX_DEPTH) : nestsDeeperThan(root, MAX_DEPTH)) {
        parsed.problem = Problem::TooDeep;
        return parsed;
    }
    if (error) {
        // A lone surrogate in one file name fails that file's name rules, not the whole body.
        const QByteArray repaired = replaceLoneSurrogateEscapes(body);
        if (repaired != body)
            error = reader.parse(repaired.constData(), std::size_t(repaired.size())).get(root);
    }
    if (error) {
        parsed.problem = Problem::NotJson;
        return parsed;
    }
    if (root.type() != element_type::OBJECT) {
        parsed.problem = Problem::NotObject;
        return parsed;
    }
    parsed.problem = readTopLevel(objectOf(root), maxFiles, parsed);
    return parsed;
}

} // namespace Core::Transfer
