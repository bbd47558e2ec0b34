/*
 * Checks that a database opened read-only can be queried with bound parameters but not changed,
 * both directly and with the private copy option. The file's bytes are compared before and after,
 * and errors must surface as SqliteError.
 */
#include "pc/sqlite/sqlitedatabase.h"

#include "pc/sqlite/sqliteerror.h"
#include "tests/pc/whatsapp/wafixtures.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Sqlite;

TEST(SqliteDatabase, OpensAnyPathReadOnlyAndBindsParameters)
{
    QTemporaryDir dir;
    for (const bool privateCopy : {false, true}) {
        SCOPED_TRACE(privateCopy);
        // Characters a URI would otherwise read as query, fragment or escape.
        const QString path = dir.filePath(u"strano ?mode=rw #1 %41 è.db"_s);
        QFile::remove(path);
        ASSERT_TRUE(WaFixtures::runSql(path, u"CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'), "
                                             "(2, NULL), (3, 'it''s');"_s));
        const QByteArray before = TestSupport::readFile(path);
        auto db = SqliteDatabase::openReadOnly(path, privateCopy);
        // Row 1 fails b <> 'x', and row 2 fails because comparing NULL yields NULL, not true. Row
        // 3 alone remains.
        auto stmt = db.prepare(u"SELECT b AS value, a FROM t WHERE a >= ? AND b <> ? ORDER BY a"_s);
        stmt.bind(1, qint64(1));
        stmt.bind(2, u"x"_s);
        ASSERT_TRUE(stmt.next());
        EXPECT_EQ(stmt.integer(stmt.column(u"a"_s)), 3);
        EXPECT_EQ(stmt.text(stmt.column(u"value"_s)), u"it's"_s);
        EXPECT_FALSE(stmt.next());
        EXPECT_THROW(stmt.column(u"missing"_s), SqliteError);

        // Preparing the INSERT succeeds; the refusal comes when next runs it, so the check belongs
        // there.
        auto write = db.prepare(u"INSERT INTO t VALUES (4, 'y')"_s);
        EXPECT_THROW(write.next(), SqliteError);
        auto extension = db.prepare(u"SELECT load_extension('/nonexistent/ext')"_s);
        EXPECT_THROW(extension.next(), SqliteError);
        db.close();
        EXPECT_THROW(db.prepare(u"SELECT 1"_s), SqliteError);
        EXPECT_EQ(TestSupport::readFile(path), before);
    }
    // Opening must not create the missing file, as SQLite's default mode would.
    EXPECT_THROW(SqliteDatabase::openReadOnly(dir.filePath(u"missing.db"_s)), SqliteError);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"missing.db"_s)));
}
