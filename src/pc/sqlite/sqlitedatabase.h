#pragma once
// A SQLite database opened read-only, configured for files that come from outside: no
// extensions, no trust in functions the schema names, defensive mode. Owned by one thread.
#include "pc/sqlite/sqlitestatement.h"

#include <QString>

struct sqlite3;

namespace Pc::Sqlite {

class SqliteDatabase {
public:
    // Opens path read-only (URI mode=ro). privateCopy: the file is a copy nobody else writes
    // (a decrypted temporary), so it is opened immutable, without locks or journal files.
    // Throws SqliteError when the file cannot be opened.
    static SqliteDatabase openReadOnly(const QString& path, bool privateCopy = false);

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    // Compiles one statement; throws SqliteError (also when the database is closed).
    SqliteStatement prepare(const QString& sql) const;
    void close();

private:
    explicit SqliteDatabase(sqlite3* db) : m_db(db) {}
    sqlite3* m_db = nullptr;
};

} // namespace Pc::Sqlite
