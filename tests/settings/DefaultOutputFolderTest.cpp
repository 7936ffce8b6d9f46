// The output folder used while none is stored: beside the program when that folder takes
// files, else in the user's data folder (a system install).
#include "settings/DefaultOutputFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using kestrine::DefaultOutputFolder;

namespace {

// Restores an environment variable (or its absence) when it goes.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
    ~SavedVariable()
    {
        if (had_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray value_;
};

// Makes <folder> a folder that the test process cannot write, as /usr/lib/... is for a user:
// read-only permission bits, and as root (who ignores them) an unprivileged effective user
// for the guard's lifetime.
class ReadOnlyForUs {
public:
    explicit ReadOnlyForUs(const QStringList& folders)
    {
        for (const QString& folder : folders) {
            folders_.append(QFile::encodeName(folder));
            ::chmod(folders_.last().constData(), 0555);
        }
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody && ::setegid(nobody->pw_gid) == 0 && ::seteuid(nobody->pw_uid) == 0)
                dropped_ = true;
        }
    }
    ~ReadOnlyForUs()
    {
        if (dropped_) {
            [[maybe_unused]] const int user = ::seteuid(0);
            [[maybe_unused]] const int group = ::setegid(0);
        }
        for (const QByteArray& folder : folders_)
            ::chmod(folder.constData(), 0755);
    }
    bool holds() const { return dropped_ || ::geteuid() != 0; }

private:
    QList<QByteArray> folders_;
    bool dropped_ = false;
};

class DefaultOutputFolderTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        // Everybody may pass through, so that an unprivileged user reaches the program folder.
        ASSERT_EQ(::chmod(QFile::encodeName(temp_.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkpath(program()));
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(userData()));
    }

    QString program() const { return temp_.path() + QStringLiteral("/lib/kestrine/"); }
    QString home() const { return temp_.path() + QStringLiteral("/home"); }
    QString userData() const { return temp_.path() + QStringLiteral("/user-data"); }
    QString beside() const { return program() + QStringLiteral("data/"); }
    QString inUserData() const { return userData() + QStringLiteral("/Kestrine/data/"); }
    QStringList programEntries() const
    {
        return QDir(program()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    SavedVariable savedHome_{"HOME"};
    SavedVariable savedData_{"XDG_DATA_HOME"};
    QTemporaryDir temp_;
};

TEST_F(DefaultOutputFolderTest, StaysBesideTheProgramWhereItsDataFolderTakesFiles)
{
    // A build tree or a portable copy: data/ can be made there, and the check leaves none.
    EXPECT_EQ(DefaultOutputFolder(program()), beside());
    EXPECT_TRUE(programEntries().isEmpty()) << programEntries().join(u' ').toStdString();

    // An existing data/ with earlier output: kept as it is.
    ASSERT_TRUE(QDir().mkpath(beside()));
    QFile earlier(beside() + QStringLiteral("DE.txt"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    EXPECT_EQ(DefaultOutputFolder(program()), beside());
    EXPECT_EQ(QDir(beside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("DE.txt")});

    // A data/ that takes files where the program folder itself does not.
    ASSERT_EQ(::chmod(QFile::encodeName(beside()).constData(), 0777), 0);
    ReadOnlyForUs readOnly({program()});
    ASSERT_TRUE(readOnly.holds());
    EXPECT_EQ(DefaultOutputFolder(program()), beside());
}

TEST_F(DefaultOutputFolderTest, MovesToTheUserDataFolderWhereTheProgramFolderTakesNone)
{
    struct Case {
        const char* what;
        std::function<QString(DefaultOutputFolderTest&)> prepare; // returns the program folder
    };
    const Case cases[] = {
        {"a system install: the program folder is not ours to write",
         [](DefaultOutputFolderTest& t) { return t.program(); }},
        {"a file named data is in the way",
         [](DefaultOutputFolderTest& t) {
             QFile file(t.beside().chopped(1));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return t.program();
         }},
        {"the program folder is gone", [](DefaultOutputFolderTest& t) { return t.temp_.path() + "/gone/"; }},
        {"a file system that takes no folders", [](DefaultOutputFolderTest&) { return QStringLiteral("/proc/"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString program = c.prepare(*this);
        const bool systemInstall = QString::fromLatin1(c.what).startsWith(u"a system install");
        std::optional<ReadOnlyForUs> readOnly;
        if (systemInstall) {
            readOnly.emplace(QStringList{program});
            ASSERT_TRUE(readOnly->holds());
        }
        EXPECT_EQ(DefaultOutputFolder(program), inUserData());
        readOnly.reset();
        // Only the caller creates the folder.
        EXPECT_FALSE(QFileInfo::exists(userData()));
        QFile::remove(beside().chopped(1));
    }

    // A data/ that exists but is not ours to write.
    ASSERT_TRUE(QDir().mkpath(beside()));
    ReadOnlyForUs readOnly({program(), beside()});
    ASSERT_TRUE(readOnly.holds());
    EXPECT_EQ(DefaultOutputFolder(program()), inUserData());
}

TEST(SystemInstall, IsAProgramFolderBelowUsrOrOpt)
{
    const struct {
        const char* folder;
        bool system;
    } cases[] = {
        {"/usr/lib/kestrine/", true}, {"/usr/local/lib/kestrine/", true}, {"/opt/kestrine/", true},
        {"/usr/lib/kestrine", true},  {"/usr//lib/kestrine/", true},      {"/home/ann/.local/lib/kestrine/", false},
        {"/work/build/bin/", false},  {"/usrlocal/kestrine/", false},     {"/optional/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kestrine::IsSystemInstall(QString::fromLatin1(c.folder)), c.system) << c.folder;
}

TEST_F(DefaultOutputFolderTest, SystemInstallUsesTheUserDataFolderEvenWhereItCouldWrite)
{
    // As root under /usr: the program folder takes files, but it is the package's.
    const QStringList system{temp_.path() + QStringLiteral("/lib")};
    EXPECT_EQ(DefaultOutputFolder(program(), system), inUserData());
    EXPECT_TRUE(programEntries().isEmpty()) << programEntries().join(u' ').toStdString();
    EXPECT_EQ(DefaultOutputFolder(program(), {QStringLiteral("/usr/")}), beside());
}

TEST_F(DefaultOutputFolderTest, UserDataFolderFollowsXdgDataHomeElseHome)
{
    QFile file(beside().chopped(1));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const char* data : {"", "relative/share"}) {
        SCOPED_TRACE(data);
        qputenv("XDG_DATA_HOME", data);
        EXPECT_EQ(DefaultOutputFolder(program()), home() + QStringLiteral("/.local/share/Kestrine/data/"));
    }
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultOutputFolder(program()), home() + QStringLiteral("/.local/share/Kestrine/data/"));
}

} // namespace
