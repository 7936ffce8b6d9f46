#include "settings/StoreStartCheck.h"

#include "platform/core/AsideName.h"
#include "settings/SqliteConnection.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace kestrine {

namespace {

bool IsDamage(int rc) { return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT; }
bool IsHeld(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

} // namespace

StoreCondition CheckStoreAtStart(const QString& storePath, int waitMs)
{
    StoreCondition condition;
    if (!QFileInfo::exists(storePath))
        return condition;
    int rc = SQLITE_OK;
    QString verdict;
    {
        SqliteConnection db;
        rc = db.open(storePath, SqliteConnection::Mode::ReadExisting, waitMs);
        if (rc != SQLITE_OK)
            verdict = db.errorText();
        if (rc == SQLITE_OK) {
            SqliteConnection::Statement check(db, "PRAGMA quick_check");
            rc = check.step();
            if (rc == SQLITE_ROW) {
                verdict = check.columnText(0);
                rc = verdict == QLatin1String("ok") ? SQLITE_OK : SQLITE_CORRUPT;
            } else {
                verdict = db.errorText();
            }
        }
        // Readable, but another program may still keep the write lock: the close of
        // this window would then wait for it in vain.
        if (rc == SQLITE_OK && !db.isReadOnly()) {
            rc = db.exec("BEGIN IMMEDIATE");
            if (rc == SQLITE_OK)
                db.exec("ROLLBACK");
            else
                verdict = db.errorText();
            if (!IsHeld(rc))
                rc = SQLITE_OK; // a store this user may not write is told when a write fails
        }
    }
    if (IsHeld(rc)) {
        condition.state = StoreCondition::State::Held;
        condition.reason = verdict;
    } else if (IsDamage(rc)) {
        const QString aside = AsideName(storePath, QStringLiteral("damaged"));
        if (QFile::rename(storePath, aside)) {
            // Its journal files belong to it, not to the store that takes its place.
            for (const char* suffix : {"-wal", "-shm"})
                if (QFileInfo::exists(storePath + QLatin1String(suffix)))
                    QFile::rename(storePath + QLatin1String(suffix), aside + QLatin1String(suffix));
            condition.state = StoreCondition::State::SetAside;
            condition.setAsidePath = aside;
            condition.reason = verdict;
        } else {
            // Then it is not written over either: it is left as it is.
            condition.state = StoreCondition::State::Unusable;
            condition.reason = verdict + QStringLiteral("; it could not be renamed");
        }
    }
    return condition;
}

} // namespace kestrine
