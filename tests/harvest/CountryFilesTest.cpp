#include "harvest/CountryFiles.h"

#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrine;

namespace {
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(BackupRotation, Cases)
{
    const struct {
        bool current;
        bool backup;
        const char* expectBackup;
    } cases[] = {
        {true, true, "current"},     // the old backup goes, the current file takes its place
        {true, false, "current"},
        {false, true, "<missing>"},  // no current file: the old backup is still deleted
        {false, false, "<missing>"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path() + u'/';
        if (c.current)
            Write(CountryFilePath(folder, QStringLiteral("DE")), "current");
        if (c.backup)
            Write(BackupFilePath(folder, QStringLiteral("DE")), "backup");
        RotateBackup(folder, QStringLiteral("DE"));
        EXPECT_EQ(Read(folder + QStringLiteral("DE.txt.bak")), QByteArray(c.expectBackup));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("DE.txt")));
    }
}

TEST(BackupRotation, FolderWithoutSeparatorGetsOne)
{
    EXPECT_EQ(CountryFilePath(QStringLiteral("/data"), QStringLiteral("FR")), QStringLiteral("/data/FR.txt"));
    EXPECT_EQ(BackupFilePath(QStringLiteral("/data/"), QStringLiteral("FR")), QStringLiteral("/data/FR.txt.bak"));
}

TEST(BackupRotation, FailureSaysWhatFailed)
{
    QTemporaryDir dir;
    // A folder in the backup's place cannot be deleted as a file.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("DE.txt.bak/x")));
    try {
        RotateBackup(dir.path(), QStringLiteral("DE"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("DE.txt.bak"))) << e.description().toStdString();
    }
}

TEST(OutputFileTest, LinesEndInCrLfInUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DE.txt"));
    {
        OutputFile file;
        file.open(path);
        file.writeLine(QStringLiteral("Köln|a"));
        file.writeLine(QString());
        file.writeLine(QStringLiteral("x\ny"));
        file.close();
    }
    EXPECT_EQ(Read(path), QByteArray("K\xc3\xb6ln|a\r\n\r\nx\ny\r\n"));
}

TEST(OutputFileTest, OpenFailureSaysWhere)
{
    QTemporaryDir dir;
    OutputFile file;
    try {
        file.open(dir.filePath(QStringLiteral("missing/DE.txt")));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("missing/DE.txt"))) << e.description().toStdString();
    }
}
