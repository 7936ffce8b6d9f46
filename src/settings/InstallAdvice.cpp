/*
 * Chooses the advice by whether the program's folder lies within the build folder.
 */
#include "settings/InstallAdvice.h"

#include "settings/mGeneral.h"

#include <QDir>

namespace kestrine {

QString InstallAdvice(const QString& packages, const QString& programFolder)
{
    // The closing slash on both paths makes only whole folder names match: /src/build counts as
    // inside /src/build, /src/build-old does not.
    const QString build = QDir::cleanPath(QStringLiteral(KESTRINE_BUILD_DIR)) + u'/';
    if ((QDir::cleanPath(programFolder) + u'/').startsWith(build))
        return QStringLiteral("run scripts/install-deps in the Kestrine source folder (%1)")
            .arg(QStringLiteral(KESTRINE_SOURCE_DIR));
    return QStringLiteral("install it with: sudo apt install %1").arg(packages);
}

QString InstallAdvice(const QString& packages)
{
    return InstallAdvice(packages, AppFolder());
}

} // namespace kestrine
