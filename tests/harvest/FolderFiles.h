#pragma once

// Reading and writing whole files of a test's output folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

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

} // namespace kestrine::test
