#pragma once
// A throwaway phone folder for the duplicate finder's tests, and the search done the
// plain way (every candidate hashed whole) to compare the engine's answer with.
#include "pc/duplicates/candidatewalk.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace DupTest {

// n bytes of a repeatable pattern that depends on seed.
inline QByteArray pattern(qsizetype n, int seed)
{
    QByteArray b(n, Qt::Uninitialized);
    quint32 x = 2654435761u * quint32(seed + 1);
    for (qsizetype i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = char(x >> 24);
    }
    return b;
}

class Tree {
public:
    QString root() const { return m_dir.path(); }
    QString abs(const QString& relative) const { return m_dir.filePath(relative); }

    void write(const QString& relative, const QByteArray& bytes, const QDateTime& modified = {}) const
    {
        const QString path = abs(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
        ASSERT_TRUE(f.flush()); // a later flush would set the time to now
        if (modified.isValid()) {
            ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    // Files of patterned content: the same (size, seed) gives the same bytes.
    struct Patterned {
        QString path;
        qsizetype size;
        int seed;
    };
    void writeAll(std::initializer_list<Patterned> files) const;

private:
    QTemporaryDir m_dir;
};

inline void Tree::writeAll(std::initializer_list<Patterned> files) const
{
    for (const Patterned& f : files)
        write(f.path, pattern(f.size, f.seed));
}

// Group by the SHA-256 of the whole content, as the plain algorithm does.
inline QList<Pc::Duplicates::DupGroup> plainGroups(const QString& root, const QList<Pc::Duplicates::SizeGroup>& sizes)
{
    QList<Pc::Duplicates::DupGroup> out;
    for (const auto& sg : sizes) {
        QList<QByteArray> order;
        QHash<QByteArray, Pc::Duplicates::DupGroup> byDigest;
        for (const auto& f : sg.files) {
            QFile file(root + u'/' + f.path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QCryptographicHash h(QCryptographicHash::Sha256);
            if (!h.addData(&file))
                continue;
            const QByteArray d = h.result();
            if (!byDigest.contains(d))
                order.append(d);
            byDigest[d].files.append(f);
        }
        for (const QByteArray& d : order)
            if (byDigest[d].files.size() >= 2)
                out.append(byDigest[d]);
    }
    return out;
}

inline QStringList pathsOf(const Pc::Duplicates::DupGroup& g)
{
    QStringList p;
    for (const auto& f : g.files)
        p.append(f.path);
    return p;
}

inline QList<QStringList> pathsOf(const QList<Pc::Duplicates::DupGroup>& groups)
{
    QList<QStringList> p;
    for (const auto& g : groups)
        p.append(pathsOf(g));
    return p;
}

} // namespace DupTest
