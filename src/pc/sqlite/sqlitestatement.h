#pragma once
// One compiled statement with positional parameters and result columns read by name.
#include <QHash>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace Pc::Sqlite {

class SqliteStatement {
public:
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1, as in SQL. Throws SqliteError.
    void bind(int index, qint64 value);
    void bind(int index, const QString& value);

    // Advances to the next row: true when there is one, false at the end. Throws SqliteError.
    bool next();

    // Index of a result column by its name; throws SqliteError when there is none.
    int column(const QString& name) const;
    // Values of the current row; NULL gives nothing. Text is read as UTF-8.
    std::optional<qint64> integer(int column) const;
    std::optional<QString> text(int column) const;
    // Bytes of the current row's value as text (0 for NULL), known before it is copied.
    qint64 textBytes(int column) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3_stmt* stmt, sqlite3* db);
    [[noreturn]] void fail(int rc) const;

    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
    QHash<QString, int> m_columns;
};

} // namespace Pc::Sqlite
