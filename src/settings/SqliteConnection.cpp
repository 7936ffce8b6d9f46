/*
 * Owns one SQLite handle and runs prepared statements on it. open() must succeed before anything
 * else is called; a Statement is then prepared, bound and stepped, and its columns are read while
 * step() gives SQLITE_ROW. Errors come back as SQLite codes, with errorText() giving the words for
 * the latest one.
 */
#include "settings/SqliteConnection.h"

#include <QUrl>

#include <sqlite3.h>

namespace kestrine {

void SqliteConnection::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

int SqliteConnection::open(const QString& filePath, Mode mode, int busyTimeoutMs)
{
    // Reads open read-write too (SQLite falls back to read-only for a write-protected
    // file): the last connection to close then tidies the -wal and -shm files away.
    int flags = SQLITE_OPEN_READWRITE;
    QByteArray name = filePath.toUtf8();
    if (mode == Mode::ReadWriteCreate) {
        flags |= SQLITE_OPEN_CREATE;
    } else if (mode == Mode::ReadImmutable) {
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = QUrl::fromLocalFile(filePath).toEncoded() + "?immutable=1";
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &raw, flags, nullptr);
    db_.reset(raw); // closed even when the open failed
    if (rc != SQLITE_OK)
        return rc;
    // From here on codes may carry detail above the low byte, so callers mask them: 517 & 0xff is
    // 5, SQLITE_BUSY.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busyTimeoutMs);
    return SQLITE_OK;
}

bool SqliteConnection::isReadOnly() const { return sqlite3_db_readonly(db_.get(), "main") == 1; }

int SqliteConnection::exec(const char* sql) { return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr); }

int SqliteConnection::changes() const { return sqlite3_changes(db_.get()); }

QString SqliteConnection::errorText() const
{
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_.get())) : QStringLiteral("out of memory");
}

SqliteConnection::Statement::Statement(SqliteConnection& db, const char* sql)
{
    prepareResult_ = sqlite3_prepare_v2(db.db_.get(), sql, -1, &stmt_, nullptr);
}

SqliteConnection::Statement::~Statement() { sqlite3_finalize(stmt_); }

SqliteConnection::Statement& SqliteConnection::Statement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::bind(int index, const QString& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because this buffer is gone on
    // return.
    const QByteArray utf8 = value.toUtf8();
    // The empty text must stay text, not become NULL.
    sqlite3_bind_text(stmt_, index, utf8.isEmpty() ? "" : utf8.constData(), int(utf8.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::bindBlob(int index, const QByteArray& value)
{
    // A zero-length blob must stay a blob, not become NULL.
    sqlite3_bind_blob(stmt_, index, value.isEmpty() ? "" : value.constData(), int(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

int SqliteConnection::Statement::step()
{
    // A failed prepare is reported here, so callers check errors in one place.
    if (prepareResult_ != SQLITE_OK)
        return prepareResult_;
    return sqlite3_step(stmt_);
}

qint64 SqliteConnection::Statement::columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

QString SqliteConnection::Statement::columnText(int column) const
{
    // The text must be fetched before its length: the fetch may convert the value, and the byte
    // count then belongs to the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

QByteArray SqliteConnection::Statement::columnBlob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

} // namespace kestrine
