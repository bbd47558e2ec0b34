#include "pc/sqlite/sqlitedatabase.h"

#include "pc/sqlite/sqliteerror.h"

#include <QUrl>
#include <sqlite3.h>

#include <utility>

namespace Pc::Sqlite {
namespace {

// Settings for databases that come from outside (SQLite's advice for untrusted files).
void harden(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 0, nullptr);
    // A damaged page is reported as an error instead of being trusted; no memory mapping.
    sqlite3_exec(db, "PRAGMA cell_size_check=ON; PRAGMA mmap_size=0;", nullptr, nullptr, nullptr);
}

} // namespace

SqliteDatabase SqliteDatabase::openReadOnly(const QString& path, bool privateCopy)
{
    // A URI keeps the options out of the path: every special character of the path is encoded.
    QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
    if (privateCopy)
        uri += QStringLiteral("&immutable=1");
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw SqliteError(text);
    }
    harden(db);
    return SqliteDatabase(db);
}

SqliteDatabase::~SqliteDatabase()
{
    close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

SqliteStatement SqliteDatabase::prepare(const QString& sql) const
{
    if (!m_db)
        throw SqliteError(QStringLiteral("database is closed"));
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw SqliteError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    return SqliteStatement(stmt, m_db);
}

void SqliteDatabase::close()
{
    // sqlite3_close_v2 defers the close until every statement is finalized.
    sqlite3_close_v2(std::exchange(m_db, nullptr));
}

} // namespace Pc::Sqlite
