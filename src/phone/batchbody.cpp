#include "phone/batchbody.h"

#include "core/isodatetime.h"
#include "core/jsonutil.h"
#include "phone/backupfolder.h"

#include <charconv>
#include <iterator>

using namespace Qt::StringLiterals;

namespace Phone {
namespace {

// Text JSON leaves as it is is copied straight in while it is checked; anything else
// (quotes, backslashes, control and non-ASCII characters) is written by the JSON library,
// so the escaping stays exactly its own.
void appendString(QByteArray& out, const QString& text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() + 2);
    char* to = out.data() + start;
    *to++ = '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x80 || u == u'"' || u == u'\\') {
            out.truncate(start);
            out += Core::dumpJson(Core::Json(Core::toStd(text)));
            return;
        }
        *to++ = char(u);
    }
    *to = '"';
}

void appendNumber(QByteArray& out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end - digits);
}

} // namespace

BatchBody::BatchBody(const Core::Identity::DeviceInfo& me, const QString& token, QString storageRoot, const QString& run)
    : m_storageRoot(std::move(storageRoot))
{
    Core::Json extension{{"mode", "backup"}, {"token", Core::toStd(token)}};
    if (!run.isEmpty())
        extension["run"] = Core::toStd(run);
    m_head = Core::dumpJson(Core::Json{
        {"info", me.toJson()},
        {"vellmora", std::move(extension)},
    });
    m_head.chop(1); // the closing brace; the files follow
    m_head += ",\"files\":{";
    appendString(m_sharedStorage, QString::fromLatin1(SHARED_STORAGE) + u'/');
    m_sharedStorage.chop(1);
}

QByteArray BatchBody::write(const QList<ScanItem>& items, qsizetype start, qsizetype end) const
{
    QByteArray out;
    out.reserve(m_head.size() + (end - start) * 200);
    out += m_head;
    for (qsizetype i = start; i < end; ++i) {
        if (i > start)
            out += ',';
        appendFile(out, i - start, items[i]);
    }
    out += "}}";
    return out;
}

void BatchBody::appendFile(QByteArray& out, qsizetype index, const ScanItem& item) const
{
    out += "\"f";
    appendNumber(out, index);
    out += "\":{\"id\":\"f";
    appendNumber(out, index);
    out += "\",\"fileName\":";
    const qsizetype nameAt = out.size();
    appendString(out, item.relPath);
    const qsizetype nameSize = out.size() - nameAt;
    out += ",\"size\":";
    appendNumber(out, item.size);
    out += ",\"fileType\":\"application/octet-stream\",\"metadata\":{\"modified\":";
    appendString(out, Core::utcIsoText(item.modified));
    // Only files of shared storage say where they were; the PC restores them there.
    const QString& original = item.original;
    const qsizetype rootSize = m_storageRoot.size();
    if (rootSize > 0 && original.size() == rootSize + 1 + item.relPath.size() && original.startsWith(m_storageRoot)
        && original[rootSize] == u'/' && original.endsWith(item.relPath)) {
        out += ",\"original\":";
        // One string: the shared-storage prefix and the path as the file name has it
        // (both already escaped; the name's opening quote left out).
        out += m_sharedStorage;
        out.reserve(out.size() + nameSize); // the name is copied from out itself
        out.append(out.constData() + nameAt + 1, nameSize - 1);
    }
    out += "}}";
}

} // namespace Phone
