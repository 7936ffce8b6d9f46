#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrine {

// One SQLite connection, closed when the object goes. Statements bind every input;
// nothing from outside is ever pasted into SQL text.
class SqliteConnection {
public:
    // ReadImmutable reads a file that nobody can change now (its folder is read-only),
    // without the -shm file that a WAL store needs otherwise.
    enum class Mode { ReadExisting, ReadWriteCreate, ReadImmutable };

    SqliteConnection() = default;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Gives the SQLite result code (SQLITE_OK on success).
    int open(const QString& filePath, Mode mode, int busyTimeoutMs);
    void close() { db_.reset(); }
    bool isReadOnly() const;
    int exec(const char* sql);
    int changes() const;
    QString errorText() const;

    class Statement {
    public:
        Statement(SqliteConnection& db, const char* sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& bind(int index, qint64 value);
        Statement& bind(int index, const QString& value);
        Statement& bindBlob(int index, const QByteArray& value);
        int step(); // SQLITE_ROW, SQLITE_DONE or an error code
        qint64 columnInt(int column) const;
        QString columnText(int column) const;
        QByteArray columnBlob(int column) const;

    private:
        sqlite3_stmt* stmt_ = nullptr;
        int prepareResult_ = 0;
    };

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Closer> db_;
};

} // namespace kestrine
