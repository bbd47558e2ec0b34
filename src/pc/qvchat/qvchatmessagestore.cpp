/*
 * Packs messages into flat records and rebuilds them on demand. append stores the text in one
 * UTF-8 block and keeps offsets and list indexes, which at and mediaAt follow back. Records and
 * texts must grow together and in order, since a text's end is known from the record after it.
 */
#include "pc/qvchat/qvchatmessagestore.h"

#include "pc/qvchat/qvchatcontent.h"
#include "pc/qvchat/qvchatformat.h"

#include <limits>

namespace Pc::Qvchat {

QvchatMessage QvchatMessageStore::at(qsizetype i) const
{
    const Record& r = m_records[i];
    QvchatMessage m;
    m.id = r.id;
    m.fromMe = r.fromMe;
    m.date = dateAt(i);
    // With the texts "ab" and "cde", textAt is 0 and 2: the first ends at 2, the last at the
    // block's size, 5.
    const qsizetype end = i + 1 < m_records.size() ? m_records[i + 1].textAt : m_texts.size();
    m.text = QString::fromUtf8(m_texts.constData() + r.textAt, end - r.textAt);
    m.type = r.type;
    if (r.sender != NONE)
        m.sender = m_senders[r.sender];
    if (r.media != NONE)
        m.media = m_media[r.media];
    return m;
}

std::optional<QString> QvchatMessageStore::mediaAt(qsizetype i) const
{
    const qint32 media = m_records[i].media;
    return media == NONE ? std::nullopt : std::optional(m_media[media]);
}

// With known set, a repeated value gets its first index back; media passes null and is appended
// without a search.
qint32 QvchatMessageStore::indexIn(QStringList& list, QHash<QString, qint32>* known, const std::optional<QString>& value)
{
    if (!value)
        return NONE;
    if (known) {
        const auto it = known->constFind(*value);
        if (it != known->cend())
            return *it;
    }
    if (list.size() >= std::numeric_limits<qint32>::max())
        throw QvchatException(damagedMessage());
    const auto index = qint32(list.size());
    list.append(*value);
    if (known)
        known->insert(*value, index);
    return index;
}

void QvchatMessageStore::append(const QvchatMessage& message)
{
    const QByteArray text = message.text.toUtf8();
    Record r{};
    r.id = message.id;
    r.msecs = message.date.toMSecsSinceEpoch();
    // Taken before the text is appended below, so it is this text's start.
    r.textAt = m_texts.size();
    r.type = message.type;
    r.sender = indexIn(m_senders, &m_senderIndex, message.sender);
    r.media = indexIn(m_media, nullptr, message.media);
    r.fromMe = message.fromMe;
    m_texts.append(text);
    m_records.append(r);
}

void QvchatMessageStore::clear()
{
    m_records.clear();
    m_texts.clear();
    m_senders.clear();
    m_senderIndex.clear();
    m_media.clear();
}

} // namespace Pc::Qvchat
