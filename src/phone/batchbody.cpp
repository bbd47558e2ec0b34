#include "phone/batchbody.h"

#include "core/isodatetime.h"
#include "core/jsonutil.h"
#include "phone/backupfolder.h"

using namespace Qt::StringLiterals;

namespace Phone {
namespace {

// Text JSON leaves as it is; anything else (quotes, backslashes, control and non-ASCII
// characters) is written by the JSON library, so the escaping stays exactly its own.
void appendString(QByteArray& out, const QString& text)
{
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0x20 && u < 0x80 && u != u'"' && u != u'\\';
    });
    if (plain) {
        out += '"';
        out += text.toLatin1();
        out += '"';
        return;
    }
    out += Core::dumpJson(Core::Json(Core::toStd(text)));
}

} // namespace

BatchBody::BatchBody(const Core::Identity::DeviceInfo& me, const QString& token, QString storageRoot)
    : m_storageRoot(std::move(storageRoot))
{
    m_head = Core::dumpJson(Core::Json{
        {"info", me.toJson()},
        {"vellmora", {{"mode", "backup"}, {"token", Core::toStd(token)}}},
    });
    m_head.chop(1);  // the closing brace; the files follow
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
    const QByteArray id = "\"f" + QByteArray::number(index) + '"';
    out += id;
    out += ":{\"id\":";
    out += id;
    out += ",\"fileName\":";
    appendString(out, item.relPath);
    out += ",\"size\":";
    out += QByteArray::number(item.size);
    out += ",\"fileType\":\"application/octet-stream\",\"metadata\":{\"modified\":";
    appendString(out, Core::utcIsoText(item.modified));
    // Only files of shared storage say where they were; the PC restores them there.
    const QString& original = item.original;
    const qsizetype rootSize = m_storageRoot.size();
    if (rootSize > 0 && original.size() == rootSize + 1 + item.relPath.size() && original.startsWith(m_storageRoot)
        && original[rootSize] == u'/' && original.endsWith(item.relPath)) {
        out += ",\"original\":";
        QByteArray path;
        appendString(path, item.relPath);
        // One string: the shared-storage prefix and the path (both already escaped).
        out += m_sharedStorage;
        out += QByteArrayView(path).sliced(1);
    }
    out += "}}";
}

} // namespace Phone
