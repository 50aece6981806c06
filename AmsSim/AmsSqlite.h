// Thin owning wrappers over the SQLite C interface for the store: a
// connection, a prepared statement and a transaction. Every failure becomes
// an AmsError with a database status (27 access error; 34 for a broken
// uniqueness rule) and SQLite's own text.
#pragma once

#include "AmsError.h"
#include "wk_status.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

class AmsSqlDb {
public:
    explicit AmsSqlDb(const std::string &path, bool readOnly = false)
    {
        // NOMUTEX leaves a connection without SQLite's own locking, so each connection must be
        // used by one thread at a time. A read-write open also creates the file when it is
        // missing.
        int flags =
            (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            // sqlite3_open_v2 may hand back a handle even when it fails, so its message is taken
            // first and the handle closed before the throw.
            std::string reason = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw AmsError(WK_DB_CONNECT_INIT_FAILED, "cannot open database " + path + ": " + reason);
        }
        // Waits up to 5000 ms for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~AmsSqlDb() { sqlite3_close(m_db); }
    AmsSqlDb(const AmsSqlDb &) = delete;
    AmsSqlDb &operator=(const AmsSqlDb &) = delete;

    sqlite3 *handle() const { return m_db; }

    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string reason = error ? error : sqlite3_errmsg(m_db);
            sqlite3_free(error);
            throw AmsError(WK_DB_ACCESS_ERROR, reason);
        }
    }

    long long lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

    [[noreturn]] void fail(int rc) const
    {
        // Extended codes keep the primary code in the low byte: SQLITE_CONSTRAINT_UNIQUE (2067)
        // masks to SQLITE_CONSTRAINT (19). Every constraint failure, not only uniqueness,
        // therefore maps to the duplicate status.
        int status = (rc & 0xff) == SQLITE_CONSTRAINT ? WK_DUPLICATE_ENTRY : WK_DB_ACCESS_ERROR;
        throw AmsError(status, sqlite3_errmsg(m_db));
    }

private:
    sqlite3 *m_db = nullptr;
};

class AmsSqlStatement {
public:
    AmsSqlStatement(AmsSqlDb &db, const char *sql) : m_db(db)
    {
        int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            db.fail(rc);
    }
    ~AmsSqlStatement() { sqlite3_finalize(m_stmt); }
    AmsSqlStatement(const AmsSqlStatement &) = delete;
    AmsSqlStatement &operator=(const AmsSqlStatement &) = delete;

    AmsSqlStatement &bind(int index, long long value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    AmsSqlStatement &bind(int index, int value) { return bind(index, static_cast<long long>(value)); }
    AmsSqlStatement &bind(int index, bool value) { return bind(index, value ? 1LL : 0LL); }
    AmsSqlStatement &bind(int index, std::string_view value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the view's storage need not outlive the
        // call.
        check(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    AmsSqlStatement &bind(int index, const std::string &value)
    {
        return bind(index, std::string_view(value));
    }
    AmsSqlStatement &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
    AmsSqlStatement &bindNull(int index)
    {
        check(sqlite3_bind_null(m_stmt, index));
        return *this;
    }

    // True while a row is available.
    bool step()
    {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Reset before throwing so the failed statement is left ready to step again.
        sqlite3_reset(m_stmt);
        m_db.fail(rc);
    }
    // Runs a statement that returns no rows and makes it ready for new bindings.
    void run()
    {
        step();
        // Resetting here also clears the bindings, so a reused statement must have every parameter
        // bound again before its next run.
        reset();
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    long long integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    int integer32(int column) const { return sqlite3_column_int(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string text(int column) const
    {
        const unsigned char *value = sqlite3_column_text(m_stmt, column);
        // A NULL column yields no pointer and becomes an empty string. The byte count keeps any
        // embedded zero bytes.
        return value ? std::string(reinterpret_cast<const char *>(value),
                                   static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                     : std::string();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            m_db.fail(rc);
    }
    AmsSqlDb &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// BEGIN IMMEDIATE on construction; ROLLBACK unless commit() ran.
class AmsSqlTransaction {
public:
    // IMMEDIATE takes the write lock at the start, so a busy conflict surfaces here rather than at
    // the first write inside the transaction.
    explicit AmsSqlTransaction(AmsSqlDb &db) : m_db(db) { m_db.exec("BEGIN IMMEDIATE"); }
    ~AmsSqlTransaction()
    {
        // Errors from ROLLBACK are ignored because a destructor must not throw.
        if (!m_done)
            sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    AmsSqlTransaction(const AmsSqlTransaction &) = delete;
    AmsSqlTransaction &operator=(const AmsSqlTransaction &) = delete;

    void commit()
    {
        // m_done is set only once COMMIT has succeeded; if COMMIT throws, the destructor still
        // rolls back.
        m_db.exec("COMMIT");
        m_done = true;
    }

private:
    AmsSqlDb &m_db;
    bool m_done = false;
};
