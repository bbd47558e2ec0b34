/*
 * Writes a phone folder into a temporary directory and then its index, one JSON object per line,
 * with sizes and digests computed from the same bytes as the files. The directory goes away with
 * the fixture.
 */
#pragma once
// A small backup store for the store check: one phone folder "Pixel" whose index carries
// the digest of every file but one, which is stored without.
#include "tests/support/testsupport.h"

#include "referencedigest.h"
#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

class StoreFixture {
public:
    static inline const QByteArray A = QByteArray(40'000, 'a') + "end";
    static inline const QByteArray B = "second file";

    StoreFixture()
    {
        put(u"DCIM/a.jpg"_s, A);
        put(u"Documents/b.txt"_s, B);
        // Left out of the index, so it is the stored file without a digest.
        put(u"Backup WhatsApp/WhatsApp/2025-03-04 21.07/Databases/msgstore.db.crypt15"_s, "no digest");
        put(u"DCIM/c.jpg.part"_s, "a work file is not a stored file");
        QByteArray index;
        index += line(u"DCIM/a.jpg"_s, A);
        index += line(u"Documents/b.txt"_s, B);
        // A record without a file of its own: "k" names the photo above, and the size 3 and the
        // digest belong to "abc".
        index += R"({"f":"DCIM/gone.jpg","p":"/storage/emulated/0/DCIM/gone.jpg","s":3,"r":"dup","k":"DCIM/a.jpg","xxh3":")"
                 + digest("abc") + "\"}\n";
        TestSupport::writeFile(phone() + u"/.vellmora-indice.jsonl"_s, index);
    }

    QString root() const { return m_dir.path(); }
    QString phone() const { return m_dir.path() + QStringLiteral("/Pixel"); }
    void put(const QString& relative, const QByteArray& bytes) const
    {
        TestSupport::writeFile(phone() + u'/' + relative, bytes);
    }

    static QByteArray digest(const QByteArray& b) { return referenceDigest(b); }

private:
    // The path is inserted without JSON escaping, so it must not contain quotes or backslashes.
    static QByteArray line(const QString& relative, const QByteArray& bytes)
    {
        return R"({"f":")" + relative.toUtf8() + R"(","p":"/storage/emulated/0/)" + relative.toUtf8() + R"(","s":)"
               + QByteArray::number(bytes.size()) + R"(,"xxh3":")" + digest(bytes) + "\"}\n";
    }

    QTemporaryDir m_dir;
};
