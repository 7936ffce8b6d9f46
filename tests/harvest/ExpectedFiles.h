#pragma once

// The expected country files of the local site's test extract.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kestrine::test {

inline QByteArray ExpectedFile(const QString& code)
{
    QFile f(QStringLiteral(KESTRINE_HARVEST_TEST_DATA "/expected-%1.txt").arg(code));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing expected file>");
}

// The expected lines of the towns whose names fold to a first letter in `letters`.
inline QByteArray ExpectedLines(const QString& code, const QString& letters)
{
    QByteArray out;
    for (const QByteArray& line : ExpectedFile(code).split('\n')) {
        const QString town = QString::fromUtf8(line).section(u'|', 2, 2);
        if (!town.isEmpty() && letters.contains(town.normalized(QString::NormalizationForm_D).at(0).toLower()))
            out += line + '\n';
    }
    return out;
}

} // namespace kestrine::test
