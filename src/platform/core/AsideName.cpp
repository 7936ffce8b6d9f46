/*
 * Builds a time-stamped name and counts up until no file or link has it.
 */
#include "platform/core/AsideName.h"

#include <QDateTime>
#include <QFileInfo>

namespace kestrine {

QString AsideName(const QString& path, const QString& why)
{
    const QString base = path + QLatin1Char('.') + why + QLatin1Char('-')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    // exists() follows links and is false for a dangling one, hence the isSymLink() test.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace kestrine
