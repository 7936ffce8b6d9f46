#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrine {

class SqliteConnection;

// The registry of this platform: hives, key paths, value names, type codes and raw data
// bytes in one SQLite database shared by every running copy of the program.
//
// Key paths are parts separated by "\" below a predefined root key; empty parts are
// skipped, so "" (or "\") is the root itself. Key paths and value names compare without
// regard to letter case and keep the case they were created with.
//
// Every call opens the database, does its work and closes it again: no handle outlives a
// call. Every change runs as BEGIN IMMEDIATE ... COMMIT, so two processes writing at once
// wait for each other (busy time-out) instead of failing, and the last writer wins.
// Calls answer with the registry's status codes (RegistryTypes.h).
class RegistryStore {
public:
    // <config>/Kestrine/registry.sqlite3, where <config> is $XDG_CONFIG_HOME when that is
    // an absolute path, else $HOME/.config. Resolved anew on every call.
    static QString DefaultFilePath();

    RegistryStore();
    explicit RegistryStore(QString filePath);

    const QString& filePath() const { return filePath_; }

    enum class Access { Query, Write };

    // Success when the key exists and, for Write, the store accepts changes now.
    qint32 OpenKey(quint32 hive, const QString& path, Access access);
    // Creates the key with every missing key above it; success when it exists afterwards.
    qint32 CreateKey(quint32 hive, const QString& path);
    qint32 QueryValue(quint32 hive, const QString& path, const QString& name, quint32& type,
                      QByteArray& data);
    // Stores the value in an existing key, replacing any value of that name.
    qint32 SetValue(quint32 hive, const QString& path, const QString& name, quint32 type,
                    const QByteArray& data);
    // Refused (access denied) while the key has subkeys, and for the root itself.
    qint32 DeleteKey(quint32 hive, const QString& path);
    qint32 DeleteValue(quint32 hive, const QString& path, const QString& name);
    // Value names in the order they were first written.
    qint32 EnumValueNames(quint32 hive, const QString& path, QStringList& names);
    // Subkey names sorted without regard to letter case.
    qint32 EnumSubkeyNames(quint32 hive, const QString& path, QStringList& names);

    // What failed in the last call that did not succeed, and what to do about it.
    const QString& lastErrorText() const { return lastError_; }

private:
    qint32 openForRead(SqliteConnection& db);
    qint32 openForWrite(SqliteConnection& db);
    qint32 createWhole();
    qint32 ensureSchema(SqliteConnection& db);
    template <typename Body> qint32 inWriteTransaction(Body&& body);
    qint32 fail(qint32 status, const QString& text);
    qint32 storeFailure(SqliteConnection& db, int sqliteCode, bool writing);
    qint32 enumNames(quint32 hive, const QString& path, const char* sql, QStringList& names);

    QString filePath_;
    QString lastError_;
};

} // namespace kestrine
