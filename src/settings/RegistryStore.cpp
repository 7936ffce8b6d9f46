#include "settings/RegistryStore.h"

#include "settings/RegistryTypes.h"
#include "settings/SqliteConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrine {

namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr int kSchemaVersion = 1;

// Each key is one row, the root of a hive included (path ""). path_fold is the whole path
// case-folded: the lookup key. Values hang off their key; name_fold makes names unique
// without regard to case.
constexpr const char* kSchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS reg_key (
    id        INTEGER PRIMARY KEY,
    hive      INTEGER NOT NULL,
    parent_id INTEGER,
    name      TEXT NOT NULL,
    path_fold TEXT NOT NULL,
    UNIQUE (hive, path_fold)
);
CREATE INDEX IF NOT EXISTS reg_key_parent ON reg_key (parent_id);
CREATE TABLE IF NOT EXISTS reg_value (
    key_id    INTEGER NOT NULL,
    name      TEXT NOT NULL,
    name_fold TEXT NOT NULL,
    type      INTEGER NOT NULL,
    data      BLOB NOT NULL,
    UNIQUE (key_id, name_fold)
);
PRAGMA user_version = 1;
)sql";

bool IsPredefinedHive(quint32 hive) { return hive >= 0x80000000u && hive <= 0x80000006u; }

QStringList PathParts(const QString& path) { return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

QString FoldedPath(const QStringList& parts, qsizetype count)
{
    return parts.mid(0, count).join(QLatin1Char('\\')).toCaseFolded();
}

// SQLITE_ROW with id set when the key exists, SQLITE_DONE when not, else an error code.
int FindKey(SqliteConnection& db, quint32 hive, const QString& foldedPath, qint64& id)
{
    SqliteConnection::Statement find(db, "SELECT id FROM reg_key WHERE hive = ?1 AND path_fold = ?2");
    find.bind(1, HiveAsSigned(hive)).bind(2, foldedPath);
    const int rc = find.step();
    if (rc == SQLITE_ROW)
        id = find.columnInt(0);
    return rc;
}

// A statement that failed inside a write transaction: the transaction is rolled back
// and the store's failure reported.
struct StatementFailed {
    int rc;
};

// The id of an existing key, or nothing when there is no such key.
std::optional<qint64> ExistingKey(SqliteConnection& db, quint32 hive, const QStringList& parts)
{
    qint64 id = 0;
    const int rc = FindKey(db, hive, FoldedPath(parts, parts.size()), id);
    if (rc == SQLITE_ROW)
        return id;
    if (rc == SQLITE_DONE)
        return std::nullopt;
    throw StatementFailed{rc};
}

void StepToDone(SqliteConnection::Statement& statement)
{
    const int rc = statement.step();
    if (rc != SQLITE_DONE)
        throw StatementFailed{rc};
}

// A store that was read-only once keeps the -shm (and -wal) files that readers made
// then, with the store's read-only permissions, and SQLite refuses every write
// through them afterwards. Once the store itself may be written again, they get its
// permissions back (a chmod, not a removal: other readers may have them open).
void MakeJournalFilesWritable(const QString& storePath)
{
    const QByteArray store = QFile::encodeName(storePath);
    struct stat status {};
    if (access(store.constData(), W_OK) != 0 || stat(store.constData(), &status) != 0)
        return;
    for (const char* suffix : {"-shm", "-wal"}) {
        const QByteArray journal = store + suffix;
        if (access(journal.constData(), F_OK) == 0 && access(journal.constData(), W_OK) != 0)
            chmod(journal.constData(), status.st_mode & 0777);
    }
}

// A journal file beside the store that this user may not write, or empty.
QString ReadOnlyJournalFile(const QString& storePath)
{
    for (const char* suffix : {"-shm", "-wal"}) {
        const QByteArray journal = QFile::encodeName(storePath) + suffix;
        if (access(journal.constData(), F_OK) == 0 && access(journal.constData(), W_OK) != 0)
            return QFile::decodeName(journal);
    }
    return {};
}

// Puts the store in WAL mode (readers and the one writer then never block each other).
// A store made by an older version, or by hand, may still need the switch; another copy
// switching it at the same moment makes SQLite answer "busy" at once, whatever the busy
// time-out, so the switch is tried again for as long as that time-out.
int SwitchToWal(SqliteConnection& db)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int rc = SQLITE_OK;
        {
            SqliteConnection::Statement query(db, "PRAGMA journal_mode");
            rc = query.step();
            if (rc == SQLITE_ROW && query.columnText(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
                return SQLITE_OK;
        }
        if (rc == SQLITE_ROW) {
            SqliteConnection::Statement setWal(db, "PRAGMA journal_mode = WAL");
            rc = setWal.step();
            if (rc == SQLITE_ROW)
                return SQLITE_OK;
        }
        if ((rc & 0xff) != SQLITE_BUSY || waited.elapsed() >= kBusyTimeoutMs)
            return rc;
        QThread::msleep(5);
    }
}

// A store file with its -wal and -shm files.
void RemoveStoreFiles(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

bool IsNoSuchTable(int rc, const SqliteConnection& db)
{
    return rc == SQLITE_ERROR && db.errorText().startsWith(QLatin1String("no such table"));
}

} // namespace

QString RegistryStore::DefaultFilePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Kestrine/registry.sqlite3");
}

RegistryStore::RegistryStore() : filePath_(DefaultFilePath()) {}

RegistryStore::RegistryStore(QString filePath) : filePath_(std::move(filePath)) {}

qint32 RegistryStore::fail(qint32 status, const QString& text)
{
    lastError_ = text;
    return status;
}

qint32 RegistryStore::storeFailure(SqliteConnection& db, int sqliteCode, bool writing)
{
    const int primary = sqliteCode & 0xff;
    const QString detail = db.errorText();
    if (writing && (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM
                    || primary == SQLITE_AUTH)) {
        const QString journal = ReadOnlyJournalFile(filePath_);
        if (!journal.isEmpty() && access(QFile::encodeName(filePath_).constData(), W_OK) == 0) {
            return fail(ERROR_ACCESS_DENIED,
                        QStringLiteral("the settings store %1 cannot be written because its hidden file %2 "
                                       "is read-only (%3); remove that file or make it writable for this user")
                            .arg(QDir::toNativeSeparators(filePath_), QDir::toNativeSeparators(journal), detail));
        }
        return fail(ERROR_ACCESS_DENIED,
                    QStringLiteral("the settings store %1 cannot be written (%2); make the file and "
                                   "its folder writable for this user")
                        .arg(QDir::toNativeSeparators(filePath_), detail));
    }
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        return fail(ERROR_REGISTRY_IO_FAILED,
                    QStringLiteral("the settings store %1 stayed locked by another program (%2); "
                                   "try again when it is done")
                        .arg(QDir::toNativeSeparators(filePath_), detail));
    }
    return fail(ERROR_REGISTRY_IO_FAILED,
                QStringLiteral("the settings store %1 cannot be %2 (%3); check the file and its "
                               "folder, or move the file away to start with default settings")
                    .arg(QDir::toNativeSeparators(filePath_),
                         writing ? QStringLiteral("written") : QStringLiteral("read"), detail));
}

qint32 RegistryStore::openForRead(SqliteConnection& db)
{
    // A store that was never written holds nothing: do not create it just to read.
    if (!QFileInfo::exists(filePath_))
        return fail(ERROR_FILE_NOT_FOUND, QStringLiteral("nothing has been stored yet"));
    const int rc = db.open(filePath_, SqliteConnection::Mode::ReadExisting, kBusyTimeoutMs);
    if (rc != SQLITE_OK)
        return storeFailure(db, rc, false);
    // In a read-only folder a WAL store cannot make the -shm file that reading needs.
    // Nobody can change the store there, so it is read as it stands.
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath_).absolutePath());
    if (access(folder.constData(), W_OK) != 0 && !QFileInfo::exists(filePath_ + QStringLiteral("-shm"))) {
        bool readable = false;
        {
            SqliteConnection::Statement probe(db, "SELECT count(*) FROM sqlite_master");
            readable = probe.step() == SQLITE_ROW;
        }
        if (!readable) {
            const int reopened = db.open(filePath_, SqliteConnection::Mode::ReadImmutable, kBusyTimeoutMs);
            if (reopened != SQLITE_OK)
                return storeFailure(db, reopened, false);
        }
    }
    return ERROR_SUCCESS;
}

qint32 RegistryStore::openForWrite(SqliteConnection& db)
{
    const QString folder = QFileInfo(filePath_).absolutePath();
    MakeJournalFilesWritable(filePath_);
    if (!QDir().mkpath(folder)) {
        return fail(ERROR_ACCESS_DENIED,
                    QStringLiteral("the folder %1 of the settings store cannot be created; make its "
                                   "parent folder writable for this user")
                        .arg(QDir::toNativeSeparators(folder)));
    }
    if (!QFileInfo::exists(filePath_)) {
        if (const qint32 status = createWhole(); status != ERROR_SUCCESS)
            return status;
    }
    int rc = db.open(filePath_, SqliteConnection::Mode::ReadWriteCreate, kBusyTimeoutMs);
    if (rc != SQLITE_OK)
        return storeFailure(db, rc, true);
    if (db.isReadOnly())
        return storeFailure(db, SQLITE_READONLY, true);
    rc = SwitchToWal(db);
    if (rc != SQLITE_OK)
        return storeFailure(db, rc, true);
    return ensureSchema(db);
}

qint32 RegistryStore::createWhole()
{
    // Switching the journal mode upgrades a read lock to a write lock, and SQLite answers
    // a second process doing the same at once with "busy" without waiting. So a new store
    // is made whole under a name of its own (WAL, schema) and linked into place: two
    // copies starting together never switch the same file, and the loser's link fails.
    const QString scratch = filePath_ + QStringLiteral(".new-%1").arg(getpid());
    QFile::remove(scratch);
    {
        SqliteConnection db;
        int rc = db.open(scratch, SqliteConnection::Mode::ReadWriteCreate, kBusyTimeoutMs);
        if (rc == SQLITE_OK)
            rc = SwitchToWal(db);
        if (rc == SQLITE_OK)
            rc = db.exec(kSchemaSql);
        if (rc != SQLITE_OK) {
            const qint32 status = storeFailure(db, rc, true);
            db.close();
            RemoveStoreFiles(scratch);
            return status;
        }
    }
    const int linked = ::link(QFile::encodeName(scratch).constData(), QFile::encodeName(filePath_).constData());
    const int error = linked == 0 ? 0 : errno;
    RemoveStoreFiles(scratch);
    // EEXIST: another copy was first, and its store is as good. A file system without
    // hard links makes the store in place (the switch below then waits its turn).
    if (error != 0 && error != EEXIST && error != EPERM && error != EOPNOTSUPP) {
        return fail(ERROR_ACCESS_DENIED,
                    QStringLiteral("the settings store %1 cannot be created (%2); make its folder writable "
                                   "for this user")
                        .arg(QDir::toNativeSeparators(filePath_), QString::fromLocal8Bit(std::strerror(error))));
    }
    return ERROR_SUCCESS;
}

qint32 RegistryStore::ensureSchema(SqliteConnection& db)
{
    auto version = [&db](qint64& out) {
        SqliteConnection::Statement query(db, "PRAGMA user_version");
        const int rc = query.step();
        if (rc == SQLITE_ROW)
            out = query.columnInt(0);
        return rc;
    };
    qint64 current = 0;
    int rc = version(current);
    if (rc != SQLITE_ROW)
        return storeFailure(db, rc, true);
    if (current >= kSchemaVersion)
        return ERROR_SUCCESS;

    // Two copies may create the store at the same moment: check again under the lock.
    rc = db.exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return storeFailure(db, rc, true);
    rc = version(current);
    if (rc == SQLITE_ROW && current < kSchemaVersion)
        rc = db.exec(kSchemaSql);
    else if (rc == SQLITE_ROW)
        rc = SQLITE_OK;
    if (rc == SQLITE_OK)
        rc = db.exec("COMMIT");
    if (rc != SQLITE_OK) {
        const qint32 status = storeFailure(db, rc, true);
        db.exec("ROLLBACK");
        return status;
    }
    return ERROR_SUCCESS;
}

template <typename Body> qint32 RegistryStore::inWriteTransaction(Body&& body)
{
    SqliteConnection db;
    qint32 status = openForWrite(db);
    if (status != ERROR_SUCCESS)
        return status;
    int rc = db.exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return storeFailure(db, rc, true);
    try {
        status = body(db);
    } catch (const StatementFailed& failed) {
        status = storeFailure(db, failed.rc, true);
        db.exec("ROLLBACK");
        return status;
    }
    if (status != ERROR_SUCCESS) {
        db.exec("ROLLBACK");
        return status;
    }
    rc = db.exec("COMMIT");
    if (rc != SQLITE_OK) {
        status = storeFailure(db, rc, true);
        db.exec("ROLLBACK");
    }
    return status;
}

qint32 RegistryStore::OpenKey(quint32 hive, const QString& path, Access access)
{
    if (!IsPredefinedHive(hive))
        return fail(ERROR_INVALID_HANDLE, QStringLiteral("%1 is not a root key").arg(HiveAsSigned(hive)));
    const QStringList parts = PathParts(path);
    if (access == Access::Query) {
        if (parts.isEmpty())
            return ERROR_SUCCESS;
        SqliteConnection db;
        qint32 status = openForRead(db);
        if (status != ERROR_SUCCESS)
            return status == ERROR_FILE_NOT_FOUND ? fail(status, QStringLiteral("the key does not exist"))
                                                  : status;
        qint64 id = 0;
        const int rc = FindKey(db, hive, FoldedPath(parts, parts.size()), id);
        if (rc == SQLITE_ROW)
            return ERROR_SUCCESS;
        if (rc == SQLITE_DONE || IsNoSuchTable(rc, db))
            return fail(ERROR_FILE_NOT_FOUND, QStringLiteral("the key does not exist"));
        return storeFailure(db, rc, false);
    }
    // Opening for writing: the store must take a write lock now and the key must exist.
    return inWriteTransaction([&](SqliteConnection& db) -> qint32 {
        if (parts.isEmpty() || ExistingKey(db, hive, parts))
            return ERROR_SUCCESS;
        return fail(ERROR_FILE_NOT_FOUND, QStringLiteral("the key does not exist"));
    });
}

qint32 RegistryStore::CreateKey(quint32 hive, const QString& path)
{
    if (!IsPredefinedHive(hive))
        return fail(ERROR_INVALID_HANDLE, QStringLiteral("%1 is not a root key").arg(HiveAsSigned(hive)));
    const QStringList parts = PathParts(path);
    return inWriteTransaction([&](SqliteConnection& db) -> qint32 {
        qint64 parentId = 0;
        bool hasParent = false;
        for (qsizetype depth = 0; depth <= parts.size(); ++depth) {
            const QString folded = FoldedPath(parts, depth);
            qint64 id = 0;
            int rc = FindKey(db, hive, folded, id);
            if (rc == SQLITE_DONE) {
                SqliteConnection::Statement insert(
                    db, "INSERT INTO reg_key (hive, parent_id, name, path_fold) VALUES (?1, ?2, ?3, ?4) "
                        "RETURNING id");
                insert.bind(1, HiveAsSigned(hive)).bind(3, depth == 0 ? QString() : parts[depth - 1]).bind(4, folded);
                if (hasParent)
                    insert.bind(2, parentId); // the root row keeps a NULL parent
                rc = insert.step();
                if (rc == SQLITE_ROW)
                    id = insert.columnInt(0);
            }
            if (rc != SQLITE_ROW)
                throw StatementFailed{rc};
            parentId = id;
            hasParent = true;
        }
        return ERROR_SUCCESS;
    });
}

qint32 RegistryStore::QueryValue(quint32 hive, const QString& path, const QString& name, quint32& type,
                                 QByteArray& data)
{
    if (!IsPredefinedHive(hive))
        return fail(ERROR_INVALID_HANDLE, QStringLiteral("%1 is not a root key").arg(HiveAsSigned(hive)));
    const QStringList parts = PathParts(path);
    SqliteConnection db;
    const qint32 status = openForRead(db);
    if (status != ERROR_SUCCESS)
        return status;
    SqliteConnection::Statement query(db, "SELECT v.type, v.data FROM reg_value v "
                                          "JOIN reg_key k ON k.id = v.key_id "
                                          "WHERE k.hive = ?1 AND k.path_fold = ?2 AND v.name_fold = ?3");
    query.bind(1, HiveAsSigned(hive)).bind(2, FoldedPath(parts, parts.size())).bind(3, name.toCaseFolded());
    const int rc = query.step();
    if (rc == SQLITE_ROW) {
        type = static_cast<quint32>(query.columnInt(0));
        data = query.columnBlob(1);
        return ERROR_SUCCESS;
    }
    if (rc == SQLITE_DONE || IsNoSuchTable(rc, db))
        return fail(ERROR_FILE_NOT_FOUND, QStringLiteral("the value does not exist"));
    return storeFailure(db, rc, false);
}

qint32 RegistryStore::SetValue(quint32 hive, const QString& path, const QString& name, quint32 type,
                               const QByteArray& data)
{
    if (!IsPredefinedHive(hive))
        return fail(ERROR_INVALID_HANDLE, QStringLiteral("%1 is not a root key").arg(HiveAsSigned(hive)));
    const QStringList parts = PathParts(path);
    return inWriteTransaction([&](SqliteConnection& db) -> qint32 {
        const std::optional<qint64> keyId = ExistingKey(db, hive, parts);
        if (!keyId)
            return fail(ERROR_KEY_DELETED, QStringLiteral("the key was deleted by another program"));
        // An existing value keeps its place and the case of its name.
        SqliteConnection::Statement upsert(
            db, "INSERT INTO reg_value (key_id, name, name_fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT (key_id, name_fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        upsert.bind(1, *keyId).bind(2, name).bind(3, name.toCaseFolded()).bind(4, qint64(type)).bindBlob(5, data);
        StepToDone(upsert);
        return ERROR_SUCCESS;
    });
}

qint32 RegistryStore::DeleteKey(quint32 hive, const QString& path)
{
    if (!IsPredefinedHive(hive))
        return fail(ERROR_INVALID_HANDLE, QStringLiteral("%1 is not a root key").arg(HiveAsSigned(hive)));
    const QStringList parts = PathParts(path);
    if (parts.isEmpty())
        return fail(ERROR_ACCESS_DENIED, QStringLiteral("a root key cannot be deleted"));
    return inWriteTransaction([&](SqliteConnection& db) -> qint32 {
        const std::optional<qint64> keyId = ExistingKey(db, hive, parts);
        if (!keyId)
            return fail(ERROR_FILE_NOT_FOUND, QStringLiteral("the key does not exist"));
        SqliteConnection::Statement children(db, "SELECT 1 FROM reg_key WHERE parent_id = ?1 LIMIT 1");
        children.bind(1, *keyId);
        const int rc = children.step();
        if (rc == SQLITE_ROW)
            return fail(ERROR_ACCESS_DENIED, QStringLiteral("the key has subkeys; delete them first"));
        if (rc != SQLITE_DONE)
            throw StatementFailed{rc};
        for (const char* sql : {"DELETE FROM reg_value WHERE key_id = ?1", "DELETE FROM reg_key WHERE id = ?1"}) {
            SqliteConnection::Statement remove(db, sql);
            remove.bind(1, *keyId);
            StepToDone(remove);
        }
        return ERROR_SUCCESS;
    });
}

qint32 RegistryStore::DeleteValue(quint32 hive, const QString& path, const QString& name)
{
    if (!IsPredefinedHive(hive))
        return fail(ERROR_INVALID_HANDLE, QStringLiteral("%1 is not a root key").arg(HiveAsSigned(hive)));
    const QStringList parts = PathParts(path);
    return inWriteTransaction([&](SqliteConnection& db) -> qint32 {
        const std::optional<qint64> keyId = ExistingKey(db, hive, parts);
        if (!keyId)
            return fail(ERROR_FILE_NOT_FOUND, QStringLiteral("the value does not exist"));
        SqliteConnection::Statement remove(db, "DELETE FROM reg_value WHERE key_id = ?1 AND name_fold = ?2");
        remove.bind(1, *keyId).bind(2, name.toCaseFolded());
        StepToDone(remove);
        if (db.changes() == 0)
            return fail(ERROR_FILE_NOT_FOUND, QStringLiteral("the value does not exist"));
        return ERROR_SUCCESS;
    });
}

namespace {

// Lists names by one query on the key's id; the root of a hive that holds nothing yet
// counts as an existing, empty key.
template <typename Fail>
qint32 ListNames(SqliteConnection& db, quint32 hive, const QStringList& parts, const char* sql,
                 QStringList& names, Fail&& failure)
{
    qint64 keyId = 0;
    int rc = FindKey(db, hive, FoldedPath(parts, parts.size()), keyId);
    if (rc == SQLITE_DONE || IsNoSuchTable(rc, db))
        return parts.isEmpty() ? ERROR_SUCCESS : failure(ERROR_FILE_NOT_FOUND, rc);
    if (rc != SQLITE_ROW)
        return failure(ERROR_REGISTRY_IO_FAILED, rc);
    SqliteConnection::Statement list(db, sql);
    list.bind(1, keyId);
    while ((rc = list.step()) == SQLITE_ROW)
        names.append(list.columnText(0));
    return rc == SQLITE_DONE ? ERROR_SUCCESS : failure(ERROR_REGISTRY_IO_FAILED, rc);
}

} // namespace

qint32 RegistryStore::EnumValueNames(quint32 hive, const QString& path, QStringList& names)
{
    return enumNames(hive, path, "SELECT name FROM reg_value WHERE key_id = ?1 ORDER BY rowid", names);
}

qint32 RegistryStore::EnumSubkeyNames(quint32 hive, const QString& path, QStringList& names)
{
    return enumNames(hive, path, "SELECT name FROM reg_key WHERE parent_id = ?1 ORDER BY path_fold", names);
}

qint32 RegistryStore::enumNames(quint32 hive, const QString& path, const char* sql, QStringList& names)
{
    names.clear();
    if (!IsPredefinedHive(hive))
        return fail(ERROR_INVALID_HANDLE, QStringLiteral("%1 is not a root key").arg(HiveAsSigned(hive)));
    const QStringList parts = PathParts(path);
    SqliteConnection db;
    const qint32 status = openForRead(db);
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND && parts.isEmpty() ? ERROR_SUCCESS : status;
    return ListNames(db, hive, parts, sql, names, [&](qint32 code, int rc) {
        if (code == ERROR_FILE_NOT_FOUND)
            return fail(code, QStringLiteral("the key does not exist"));
        names.clear();
        return storeFailure(db, rc, false);
    });
}

} // namespace kestrine
