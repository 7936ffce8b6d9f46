/*
 * Checks how a folder and country code become file paths.
 */
#include "harvest/files/CountryFiles.h"

#include <gtest/gtest.h>

using namespace kestrine;

TEST(CountryFilePaths, FolderWithoutSeparatorGetsOne)
{
    EXPECT_EQ(CountryFilePath(QStringLiteral("/data"), QStringLiteral("FR")), QStringLiteral("/data/FR.txt"));
    // A trailing slash is kept, not doubled.
    EXPECT_EQ(BackupFilePath(QStringLiteral("/data/"), QStringLiteral("FR")), QStringLiteral("/data/FR.txt.bak"));
}
