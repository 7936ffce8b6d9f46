#include "harvest/CountryFiles.h"

#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <string>
#include <sys/resource.h>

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

TEST(OutputFileTest, LinesEndInCrLfInTheLocalesCharacterSet)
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

namespace {
// Writes lines until the file refuses them; returns the error's description.
QString WriteUntilRefused(const QString& path)
{
    OutputFile file;
    file.open(path);
    try {
        for (int i = 0; i < 20000; ++i) // past any buffer
            file.writeLine(QStringLiteral("a line of some length to fill the buffer quickly"));
        file.close();
    } catch (const AppError& e) {
        return e.description();
    }
    return QStringLiteral("<no error>");
}
} // namespace

TEST(OutputFileTest, WriteFailureNamesTheSystemsReason)
{
    // /dev/full refuses every write as a full disk does.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        EXPECT_TRUE(WriteUntilRefused(QStringLiteral("/dev/full")).contains(QStringLiteral("No space left on device")));
    }

    // A disk that fills up in the middle of a write: the first part goes, the rest
    // is refused. A file size limit does the same (EFBIG instead of ENOSPC).
    QTemporaryDir dir;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 40000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString description = WriteUntilRefused(dir.filePath(QStringLiteral("DE.txt")));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(description.contains(QStringLiteral("File too large"))) << description.toStdString();
}

TEST(OutputFileTest, TellsOnceThatCharactersWereReplaced)
{
    QTemporaryDir dir;
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") && !std::setlocale(LC_CTYPE, "de_DE"))
        GTEST_SKIP() << "no ISO-8859-1 locale installed";
    OutputFile file;
    file.open(dir.filePath(QStringLiteral("PL.txt")));
    file.writeLine(QStringLiteral("\u0141\u00f3d\u017a"));
    file.close();
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("PL.txt"))), QByteArray("?\xf3" "d?\r\n"));
    EXPECT_TRUE(file.takeReplacedCharacters());
    EXPECT_FALSE(file.takeReplacedCharacters()) << "told once";
}
