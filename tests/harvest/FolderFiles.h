#pragma once

// Reading and writing whole files of a test's output folder.

#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace kestrine::test
