// Temporary: the folder utilities library is not in this tree yet.
#include "platform/AppError.h"

#include <QDir>

namespace kestrine {

void MakeFolderTree(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw AppError(75, QStringLiteral("kestrine"), QStringLiteral("Path/File access error"));
}

} // namespace kestrine
