/*
 * Joins folder and country code into paths as plain text, with IsPlainFileNameCode as the separate
 * test of the code.
 */
#include "harvest/files/CountryFiles.h"

namespace kestrine {

bool IsPlainFileNameCode(const QString& countryCode)
{
    if (countryCode.isEmpty() || countryCode == u"." || countryCode == u"..")
        return false;
    for (const QChar c : countryCode) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString FolderWithSeparator(const QString& folder)
{
    // An empty folder stays empty: "/" alone would turn a relative path into one at the root.
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString CountryFilePath(const QString& folder, const QString& countryCode)
{
    return FolderWithSeparator(folder) + countryCode + QStringLiteral(".txt");
}

QString BackupFilePath(const QString& folder, const QString& countryCode)
{
    // Folder "F" and code "AB" give "F/AB.txt.bak".
    return CountryFilePath(folder, countryCode) + QStringLiteral(".bak");
}

} // namespace kestrine
