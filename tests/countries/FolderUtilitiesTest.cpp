/*
 * Checks the helpers that find the program folder, tidy a folder typed by a user and create a
 * folder with its missing parents. The first two are compared as plain strings, and
 * NormalizeFolder is given paths that need not exist. The folder creation tests work below a
 * temporary folder and check both what is on disk afterwards and which system error number an
 * AppError carries.
 */
#include "platform/core/AppError.h"
#include "settings/mGeneral.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using kestrine::AppError;
using kestrine::AppFolder;
using kestrine::MakeFolderTree;
using kestrine::NormalizeFolder;

TEST(AppFolder, IsTheProgramFolderWithOneTrailingSeparator)
{
    const QString folder = AppFolder();
    EXPECT_EQ(folder, QCoreApplication::applicationDirPath() + "/");
    EXPECT_FALSE(folder.endsWith("//"));
    // Joining the file name straight onto the folder works only because of the trailing separator.
    EXPECT_TRUE(QFileInfo::exists(folder + QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}

TEST(NormalizeFolder, CleansTypedFolders)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // The first "[" and the next "]" are cut out with the text between them, then spaces are
    // trimmed and a separator is added if none is there. So "a[b]c[d]e" loses just "[b]", and "/x
    // [y] " becomes "/x" followed by two spaces, then "/x", then "/x/". Input that ends up empty
    // gives "/".
    const Case cases[] = {
        {"/data [old]", "/data/"},
        {"  /out  ", "/out/"},
        {"/data/", "/data/"},
        {"a[b]c[d]e", "ac[d]e/"},
        {"/a[b", "/a[b/"},
        {"/a]b", "/a]b/"},
        {"[x]", "/"},
        {"", "/"},
        {"   ", "/"},
        {"/out\t", "/out\t/"},        // only the space is trimmed
        {" \t/out", "\t/out/"},
        {"/srv/out\\", "/srv/out\\/"}, // a backslash is no separator here
        {"a]b[c", "a]b[c/"},          // "]" before "[": nothing bracketed
        {"/x [y] ", "/x/"},            // trimmed after the join
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeFolder(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << "input: \"" << c.input << "\"";
}

class MakeFolderTreeTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return root.path() + "/" + relative; }
    static bool isFolder(const QString& p) { return QFileInfo(p).isDir(); }
    void makeFile(const QString& relative)
    {
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir root;
};

TEST_F(MakeFolderTreeTest, CreatesEveryMissingFolder)
{
    MakeFolderTree(path("x/y/z/"));
    EXPECT_TRUE(isFolder(path("x/y/z")));

    MakeFolderTree(path("p/q"));
    EXPECT_TRUE(isFolder(path("p/q")));
}

TEST_F(MakeFolderTreeTest, CreatesParentsFirstAndKeepsThemAfterAFailure)
{
    // The third component is too long for the file system: the walk has made the
    // two folders above it by then and leaves them; nothing below is attempted.
    const QString tooLong(300, u'n');
    try {
        MakeFolderTree(path("s/t/" + tooLong + "/u/"));
        FAIL() << "no error raised";
    } catch (const AppError& e) {
        // With 300 characters the name is over the usual limit of 255 bytes, and the system's own
        // error number must come through unchanged.
        EXPECT_EQ(e.number(), ENAMETOOLONG);
    }
    EXPECT_TRUE(isFolder(path("s/t")));
    // An empty listing shows that neither the long name nor "u" was created, not even under a
    // shortened name.
    EXPECT_EQ(QDir(path("s/t")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

TEST_F(MakeFolderTreeTest, ExistingPathIsLeftAlone)
{
    // An entry of any kind at the path counts as existing, a file included.
    makeFile("file");
    EXPECT_NO_THROW(MakeFolderTree(path("file")));
    EXPECT_NO_THROW(MakeFolderTree(root.path()));
    EXPECT_NO_THROW(MakeFolderTree(root.path() + "/"));
    EXPECT_NO_THROW(MakeFolderTree("/"));
}

TEST_F(MakeFolderTreeTest, FileInTheWayRaisesTheSystemError)
{
    makeFile("x");
    try {
        MakeFolderTree(path("x/y/z"));
        FAIL() << "no error raised";
    } catch (const AppError& e) {
        // "x" exists but is a file, so making "y" below it fails with ENOTDIR, and the file must
        // survive the attempt.
        EXPECT_EQ(e.number(), ENOTDIR);
        EXPECT_EQ(e.description(), QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    }
    EXPECT_TRUE(QFileInfo(path("x")).isFile());
}

TEST_F(MakeFolderTreeTest, DoubledSeparatorsCreateEachFolderOnce)
{
    MakeFolderTree(path("d//e///f"));
    EXPECT_TRUE(isFolder(path("d/e/f")));
    MakeFolderTree(root.path() + "//g//");
    EXPECT_TRUE(isFolder(path("g")));
}

TEST_F(MakeFolderTreeTest, RelativePathStartsAtTheWorkingFolder)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    // The working folder belongs to the whole process. EXPECT_NO_THROW catches an exception and
    // lets the test run on, so the line that restores the folder is reached even when the creation
    // fails.
    EXPECT_NO_THROW(MakeFolderTree("rel/sub/"));
    QDir::setCurrent(previous);
    EXPECT_TRUE(isFolder(path("rel/sub")));
}
