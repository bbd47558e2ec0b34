/*
 * Carries one compiled statement from its parameters to its rows. The constructor maps result
 * column names to indexes; callers then bind, call next() until it gives false, and read the
 * current row through column() and the value readers. A call SQLite refuses in bind() or next()
 * ends in fail(), which throws with the engine's text. The object owns m_stmt, while m_db serves
 * only for error texts.
 */
#include "pc/sqlite/sqlitestatement.h"

#include "pc/sqlite/sqliteerror.h"

#include <sqlite3.h>

#include <utility>

namespace Pc::Sqlite {

SqliteStatement::SqliteStatement(sqlite3_stmt* stmt, sqlite3* db) : m_stmt(stmt), m_db(db)
{
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        // The first of several equal names wins: with the columns id, name, id, column("id") gives
        // 0 and the last one is reached only by its index 2.
        if (!m_columns.contains(name))
            m_columns.insert(name, i);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

// The source gives up its handle, or both destructors would finalize the same statement;
// finalizing null does nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_db(other.m_db), m_columns(std::move(other.m_columns))
{}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_db = other.m_db;
        m_columns = std::move(other.m_columns);
    }
    return *this;
}

void SqliteStatement::fail(int rc) const
{
    const char* text = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    throw SqliteError(QString::fromUtf8(text));
}

void SqliteStatement::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        fail(rc);
}

void SqliteStatement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, as utf8 is gone once bind()
    // returns.
    const int rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        fail(rc);
}

// Parameters must be bound before the first call, as SQLite refuses to bind to a statement that is
// in the middle of its rows.
bool SqliteStatement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(rc);
}

int SqliteStatement::column(const QString& name) const
{
    const auto it = m_columns.constFind(name);
    if (it == m_columns.constEnd())
        throw SqliteError(QStringLiteral("no such result column: ") + name);
    return *it;
}

std::optional<qint64> SqliteStatement::integer(int column) const
{
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(m_stmt, column);
}

qint64 SqliteStatement::textBytes(int column) const
{
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
        return 0;
    return sqlite3_column_bytes(m_stmt, column);
}

std::optional<QString> SqliteStatement::text(int column) const
{
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
        return std::nullopt;
    // The text is fetched before its size: the fetch may convert the value, and the size must be
    // that of the converted form.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return QString::fromUtf8(data, size);
}

} // namespace Pc::Sqlite
