#pragma once
// A protected chat's messages as the viewer keeps them: one small fixed record per message
// and every text in one UTF-8 block, a message rebuilt only when it is read. A million
// messages then cost their bytes rather than a million string objects. Copies share the
// data until one of them changes.
#include "pc/qvchat/qvchatmessage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <iterator>

namespace Pc::Qvchat {

class QvchatMessageStore {
public:
    qsizetype size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    // The message at i, oldest first (0 <= i < size()).
    QvchatMessage at(qsizetype i) const;
    QvchatMessage operator[](qsizetype i) const { return at(i); }
    qint64 idAt(qsizetype i) const { return m_records[i].id; }
    QDateTime dateAt(qsizetype i) const { return QDateTime::fromMSecsSinceEpoch(m_records[i].msecs); }
    std::optional<QString> mediaAt(qsizetype i) const;

    void append(const QvchatMessage& message);
    void clear();

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QvchatMessage;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QvchatMessage;
        const_iterator() = default;
        const_iterator(const QvchatMessageStore* store, qsizetype i) : m_store(store), m_i(i) {}
        QvchatMessage operator*() const { return m_store->at(m_i); }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator was = *this;
            ++m_i;
            return was;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }

    private:
        const QvchatMessageStore* m_store = nullptr;
        qsizetype m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    static constexpr qint32 NONE = -1;
    struct Record {
        qint64 id;
        qint64 msecs;     // since the epoch; read back as local time
        qsizetype textAt; // the text ends where the next one begins
        qint32 type;
        qint32 sender; // index in m_senders, NONE for none
        qint32 media;  // index in m_media, NONE for none
        bool fromMe;
    };
    static qint32 indexIn(QStringList& list, QHash<QString, qint32>* known, const std::optional<QString>& value);

    QList<Record> m_records;
    QByteArray m_texts;
    // Group chats repeat a few senders many times: each is kept once.
    QStringList m_senders;
    QHash<QString, qint32> m_senderIndex;
    QStringList m_media;
};

} // namespace Pc::Qvchat
