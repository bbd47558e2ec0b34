#include "core/transfer/prepareuploadbody.h"

#include "core/jsonsurrogates.h"
#include "core/transfer/storepaths.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

// Builds the document from the parser's events. The entries of the top-level "files"
// object go to a list instead of into the object, and the walk stops (returns false) at
// the first entry beyond the limit or at an object too wide or too deep.
class BodyBuilder : public nlohmann::json_sax<Json> {
public:
    explicit BodyBuilder(qsizetype maxFiles) : m_maxFiles(maxFiles) {}

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
    bool string(string_t& value) override { return put(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; } // never in JSON text
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& key) override
    {
        m_key = std::move(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool tooManyFiles() const { return m_tooManyFiles; }
    bool sawFileList() const { return m_sawFileList; }
    Json& root() { return m_root; }
    std::vector<std::pair<std::string, Json>>& files() { return m_files; }

private:
    struct Frame {
        Json value;
        std::string key;  // where the value goes in its parent object
        bool isFileList = false;
        qsizetype keys = 0;
    };

    // The depth is bounded before parsing (PrepareUploadBody::MAX_DEPTH).
    bool open(Json container)
    {
        const bool isFileList = m_stack.size() == 1 && container.is_object() && m_key == "files";
        m_stack.push_back(Frame{std::move(container), std::move(m_key), isFileList, 0});
        m_key.clear();
        return true;
    }

    bool close()
    {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        if (frame.isFileList) {
            m_sawFileList = true;
            return true;
        }
        if (m_stack.empty()) {
            m_root = std::move(frame.value);
            return true;
        }
        return attach(std::move(frame.value), std::move(frame.key));
    }

    bool put(Json value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return true;
        }
        return attach(std::move(value), std::move(m_key));
    }

    bool attach(Json value, std::string key)
    {
        Frame& parent = m_stack.back();
        if (parent.value.is_array()) {
            parent.value.push_back(std::move(value));
            return true;
        }
        if (parent.isFileList)
            return addFile(std::move(key), std::move(value));
        if (++parent.keys > PrepareUploadBody::MAX_OBJECT_KEYS)
            return false;
        parent.value[key] = std::move(value);
        return true;
    }

    bool addFile(std::string id, Json value)
    {
        const auto known = m_fileIndex.find(id);
        if (known != m_fileIndex.end()) {
            m_files[known->second].second = std::move(value);
            return true;
        }
        if (qsizetype(m_files.size()) >= m_maxFiles) {
            m_tooManyFiles = true;
            return false;
        }
        m_fileIndex.emplace(id, m_files.size());
        m_files.emplace_back(std::move(id), std::move(value));
        return true;
    }

    qsizetype m_maxFiles;
    std::vector<Frame> m_stack;
    std::string m_key;
    Json m_root;
    std::vector<std::pair<std::string, Json>> m_files;
    std::unordered_map<std::string, std::size_t> m_fileIndex;
    bool m_sawFileList = false;
    bool m_tooManyFiles = false;
};

const Json& member(const Json& object, const char* key)
{
    static const Json missing;
    if (!object.is_object())
        return missing;
    const auto it = object.find(key);
    return it == object.end() ? missing : *it;
}

OfferedFile offeredFile(const std::string& id, const Json& value)
{
    OfferedFile file;
    file.id = fromStd(id);
    file.fileName = jsonString(value, "fileName");
    file.size = jsonInt(value, "size");
    const Json& metadata = member(value, "metadata");
    file.modified = parseWireTime(jsonOptString(metadata, "modified"));
    file.original = jsonOptString(metadata, "original");
    return file;
}

} // namespace

std::optional<QDateTime> parseWireTime(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return t.isValid() ? std::optional<QDateTime>(std::move(t)) : std::nullopt;
}

PrepareUploadBody PrepareUploadBody::parse(const QByteArray& body, qsizetype maxFiles)
{
    PrepareUploadBody parsed;
    if (jsonNestsDeeperThan(body, MAX_DEPTH)) {
        parsed.problem = Problem::TooDeep;
        return parsed;
    }
    std::optional<BodyBuilder> builder(std::in_place, maxFiles);
    bool complete = Json::sax_parse(body.constBegin(), body.constEnd(), &*builder);
    if (!complete && !builder->tooManyFiles()) {
        // A lone surrogate in one file name fails that file's name rules, not the whole body.
        const QByteArray repaired = replaceLoneSurrogateEscapes(body);
        if (repaired != body) {
            builder.emplace(maxFiles);
            complete = Json::sax_parse(repaired.constBegin(), repaired.constEnd(), &*builder);
        }
    }
    if (builder->tooManyFiles()) {
        parsed.problem = Problem::TooManyFiles;
        return parsed;
    }
    if (!complete) {
        parsed.problem = Problem::NotJson;
        return parsed;
    }
    Json& root = builder->root();
    if (!root.is_object()) {
        parsed.problem = Problem::NotObject;
        return parsed;
    }
    if (!builder->sawFileList()) {
        parsed.problem = Problem::NoFileList;
        return parsed;
    }
    parsed.info = member(root, "info");
    parsed.extension = member(root, "vellmora");
    parsed.files.reserve(builder->files().size());
    for (const auto& [id, value] : builder->files())
        parsed.files.push_back(offeredFile(id, value));
    return parsed;
}

} // namespace Core::Transfer
