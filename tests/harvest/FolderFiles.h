#pragma once

// Reading and writing whole files of a test's output folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "harvest/files/RunFile.h"

#include <cerrno>

namespace kestrine::test {

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the test file %s", qPrintable(path));
}

// The file's bytes, or "<missing>".
inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The files of the folder's harvest journal.
inline QStringList JournalFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".kestrine-journal*")}, QDir::Files | QDir::Hidden);
}

// While it lives, every write of a run file whose name ends with `name`
// fails as on a full disk.
class DiskFullFor {
public:
    explicit DiskFullFor(const QString& name)
    {
        Name() = name;
        SetWriteFaultHook([](const QString& path) { return path.endsWith(Name()) ? ENOSPC : 0; });
    }
    ~DiskFullFor() { SetWriteFaultHook(nullptr); }
    DiskFullFor(const DiskFullFor&) = delete;
    DiskFullFor& operator=(const DiskFullFor&) = delete;

private:
    static QString& Name()
    {
        static QString name;
        return name;
    }
};

} // namespace kestrine::test
