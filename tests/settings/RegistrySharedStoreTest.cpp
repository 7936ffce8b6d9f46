// The store as other processes and other users meet it: where it lives, two copies writing
// at once, and a user who may not write it.
#include "StoreFixture.h"

#include "settings/SettingNames.h"
#include "settings/SettingsStore.h"
#include "settings/SqliteConnection.h"
#include "settings/StoreStartCheck.h"

#include <QElapsedTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Checks the settings store from outside by running a separate probe program and inspecting what
// it leaves behind. prepareSharedFolder has to run before any probe, since it supplies the program
// copy and makes the folders usable for the probe's user. startProbe launches the program, and
// runProbe also waits for it and packs the exit code and printed lines into a ProbeResult. The
// tests cover the store's location, simultaneous writers, a lock held elsewhere, refused writes
// and recovery once writing is allowed again.
const QString kSettingsKey = QStringLiteral("Software\\Orvalis\\Kestrine\\Settings");

// Outcome of one probe run. exitCode stays -1 when the program could not be started, did not
// finish in time or crashed, so these cases cannot be confused with the probe's own codes 0, 2 and
// 3.
struct ProbeResult {
    int exitCode = -1;
    QString output;
    // Takes the first line that starts with the name and a colon and returns the rest:
    // "value:1000" gives "1000" for the name value. A text with a line break in it is cut at the
    // break. If no line matches, the result names the missing field, so a failed comparison shows
    // what was lacking.
    QString field(const QString& name) const
    {
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(name + QLatin1Char(':')))
                return line.mid(name.size() + 1);
        return QStringLiteral("<missing %1>").arg(name);
    }
};

class SharedStoreTest : public StoreFixture {
protected:
    // Starts the probe program against the store under configHome, as an unprivileged user
    // when the test runs as root (root ignores file permissions).
    QProcess* startProbe(const QString& configHome, const QStringList& args)
    {
        // The process has no parent object, so the caller owns it and has to delete it. The result
        // is null if the test runs as root and there is no user nobody.
        auto* process = new QProcess();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable leads the child to the store under test; the rest of the environment is
        // inherited.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        process->setProcessEnvironment(env);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody) {
                delete process;
                return nullptr;
            }
            // setpriv switches the ids and then runs the program named after its options, so args
            // must follow the probe path. Clearing the groups matters because root's supplementary
            // groups could otherwise still grant access.
            QStringList full = {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                                probePath()};
            process->start(QStringLiteral("setpriv"), full + args);
        } else {
            process->start(probePath(), args);
        }
        // QProcess::start does not wait for the program, so callers must wait before they look at
        // output or exit code.
        return process;
    }

    // Blocks until the probe ends, for at most 60 seconds. A null process or a time-out gives an
    // untouched ProbeResult, and the QProcess destructor then kills a child that is still running.
    ProbeResult runProbe(const QString& configHome, const QStringList& args)
    {
        std::unique_ptr<QProcess> process(startProbe(configHome, args));
        ProbeResult r;
        if (!process || !process->waitForFinished(60000))
            return r;
        r.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        r.output = QString::fromUtf8(process->readAllStandardOutput());
        return r;
    }

    // A copy of the probe in the test's own folder, which everybody may enter.
    QString probePath() const { return temp_.path() + QStringLiteral("/kestrine_registry_probe"); }

    // Gives the probe's user what it needs: entry to the temporary folder, an executable copy of
    // the program and ownership of the configuration folder. It returns void because the fatal
    // ASSERT macros can only be used in functions that do.
    void prepareSharedFolder(const QString& configHome)
    {
        ASSERT_EQ(chmod(temp_.path().toLocal8Bit().constData(), 0755), 0);
        // QFile::copy refuses to overwrite, so a second call within the same test has to skip the
        // copy.
        if (!QFileInfo::exists(probePath())) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRINE_REGISTRY_PROBE), probePath()));
            ASSERT_EQ(chmod(probePath().toLocal8Bit().constData(), 0755), 0);
        }
        ASSERT_TRUE(QDir().mkpath(configHome));
        // Only root runs the probe under another account and so has to hand the folder over.
        // Otherwise probe and test share one user, who owns the folder already.
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr) << "the unprivileged user 'nobody' is needed";
            ASSERT_EQ(chown(configHome.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }
};

TEST_F(SharedStoreTest, StoreLivesInTheUserConfigurationFolder)
{
    // The environment belongs to the whole process, so HOME is saved here and put back at the end
    // for the tests that follow.
    const QByteArray savedHome = qgetenv("HOME");
    WriteSetting(kSettingsAppKey, kSettingsSection, kOutputFormat, QStringLiteral("x"));
    EXPECT_TRUE(QFileInfo::exists(configDir() + QStringLiteral("/Kestrine/registry.sqlite3")));

    const QString home = temp_.path() + QStringLiteral("/home");
    qputenv("HOME", home.toLocal8Bit());
    // An empty variable counts as unset and a relative path is ignored, so both lead to .config
    // under HOME.
    for (const char* config : {"", "relative/config"}) {
        SCOPED_TRACE(config);
        qputenv("XDG_CONFIG_HOME", config);
        EXPECT_EQ(RegistryStore::DefaultFilePath(), home + QStringLiteral("/.config/Kestrine/registry.sqlite3"));
    }
    qputenv("HOME", savedHome);
}

TEST_F(SharedStoreTest, TwoProcessesWritingAtOnceLeaveOneWrittenValue)
{
    // Both start on a store that does not exist yet, so creating it races too.
    prepareSharedFolder(configDir());
    // Both processes write this many times to the same value name, with texts from first-0 to
    // first-299 and from second-0 to second-299.
    constexpr int kWrites = 300;
    std::unique_ptr<QProcess> first(startProbe(
        configDir(), {QStringLiteral("write-many"), kOutputFormat, QStringLiteral("first"), QString::number(kWrites)}));
    std::unique_ptr<QProcess> second(startProbe(
        configDir(), {QStringLiteral("write-many"), kOutputFormat, QStringLiteral("second"), QString::number(kWrites)}));
    ASSERT_TRUE(first && second);
    // Both writers must be done before the store is read. Exit code 0 means that none of their
    // writes raised an error, as the probe exits with 3 on an AppError.
    for (QProcess* p : {first.get(), second.get()}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
    }

    const Stored s = stored(HKEY_LOCAL_MACHINE, kSettingsKey, kOutputFormat);
    ASSERT_EQ(s.status, ERROR_SUCCESS);
    EXPECT_EQ(s.type, REG_SZ);
    const QString last = QString::number(kWrites - 1);
    // Which process finishes last is open, but the last write of all must be the final one of
    // either process, so only index 299 is acceptable. Stored text includes its ending NUL, which
    // the comparison therefore adds.
    EXPECT_TRUE(s.data == (QStringLiteral("first-") + last).toUtf8() + '\0'
                || s.data == (QStringLiteral("second-") + last).toUtf8() + '\0')
        << "the last writer's last value, got " << s.data.toStdString();

    // Opens the database directly, past cRegistry, to check the file itself. integrity_check
    // answers with the single row "ok" if it finds no damage.
    SqliteConnection db;
    ASSERT_EQ(db.open(storeFile(), SqliteConnection::Mode::ReadExisting, 5000), SQLITE_OK);
    SqliteConnection::Statement check(db, "PRAGMA integrity_check");
    ASSERT_EQ(check.step(), SQLITE_ROW);
    EXPECT_EQ(check.columnText(0), QStringLiteral("ok"));
    SqliteConnection::Statement count(db, "SELECT COUNT(*) FROM reg_value");
    ASSERT_EQ(count.step(), SQLITE_ROW);
    // All 600 writes went to one name, so a second row would mean that the racing processes had
    // each inserted their own.
    EXPECT_EQ(count.columnInt(0), 1);
}

TEST_F(SharedStoreTest, StoreThatAnotherProcessLocksIsWaitedForBrieflyAndLeftAlone)
{
    prepareSharedFolder(configDir());
    // The store has to exist first, because the hold command opens it with Mode::ReadExisting. The
    // value also serves as the reference for the last check.
    ProbeResult r = runProbe(configDir(), {QStringLiteral("write"), kOutputFormat, QStringLiteral("stored")});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The lock is held for 8 seconds, longer than the 6 second limit below, so the check cannot
    // pass by simply outlasting the holder.
    std::unique_ptr<QProcess> holder(startProbe(configDir(), {QStringLiteral("hold"), QStringLiteral("8000")}));
    ASSERT_TRUE(holder);
    // The probe prints "held" and flushes it only after its exclusive transaction has begun, so
    // this line proves that the lock is in place before the clock starts.
    ASSERT_TRUE(holder->waitForReadyRead(10000));
    ASSERT_EQ(holder->readLine().trimmed(), QByteArray("held"));

    QElapsedTimer waited;
    waited.start();
    const StoreCondition found = CheckStoreAtStart(storeFile(), 1500);
    const qint64 ms = waited.elapsed();
    EXPECT_EQ(found.state, StoreCondition::State::Held) << found.reason.toStdString();
    EXPECT_FALSE(found.canBeSaved());
    // The check was given 1500 ms; the lower bound sits slightly below that to allow for timer
    // inaccuracy, and the upper one leaves room for a slow machine.
    EXPECT_GE(ms, 1400);
    EXPECT_LT(ms, 6000) << "a bounded wait, not the store's whole busy time-out";
    // Ending the process releases its lock, so the value can be read below without waiting out the
    // 8 seconds.
    holder->kill();
    holder->waitForFinished();

    // Nothing was set aside or replaced.
    EXPECT_TRUE(QDir(configDir() + QStringLiteral("/Kestrine"))
                    .entryList({QStringLiteral("*.damaged-*")}, QDir::Files)
                    .isEmpty());
    const Stored s = stored(HKEY_LOCAL_MACHINE, kSettingsKey, kOutputFormat);
    EXPECT_EQ(s.data, QByteArray("stored") + '\0');
}

TEST_F(SharedStoreTest, StoreThatMayNotBeWrittenReadsItsValuesAndRaises26001)
{
    prepareSharedFolder(configDir());
    const QString folder = configDir() + QStringLiteral("/Kestrine");
    ProbeResult r = runProbe(configDir(), {QStringLiteral("write"), kOutputFormat, QStringLiteral("stored")});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    ASSERT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("registry.sqlite3")})
        << "a closed store leaves no journal files behind";

    // The first number is HKEY_LOCAL_MACHINE, 0x80000002, printed as a signed 32-bit integer.
    const QString refused = QStringLiteral("Failed to set registry value Key: '-2147483646',Section: "
                                           "'Software\\Orvalis\\Kestrine\\Settings',Key: 'OutputFormat' to value: 'new'");
    struct Case {
        const char* label;
        QString path;
        mode_t mode;
        const char* readBack; // what the stored value reads as
    };
    const std::vector<Case> cases = {
        // No -shm file can be made there: the store is read as it stands.
        {"read-only folder", folder, 0555, "stored"},
        // SQLite opens a write-protected file read-only: the stored value still reads.
        {"read-only file", folder + QStringLiteral("/registry.sqlite3"), 0444, "stored"},
    };
    // Each round takes write permission away, tries reads and a write, and then restores the
    // recorded mode, so the next case starts from a writable store again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray path = c.path.toLocal8Bit();
        struct stat before {};
        ASSERT_EQ(stat(path.constData(), &before), 0);
        ASSERT_EQ(chmod(path.constData(), c.mode), 0);

        r = runProbe(configDir(), {QStringLiteral("read"), kOutputFormat, QStringLiteral("default")});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.field(QStringLiteral("value")), QString::fromLatin1(c.readBack));
        // This name was never stored, so its default must come back. Together with the read above
        // it tells an absent value from a store that cannot be read.
        r = runProbe(configDir(), {QStringLiteral("read"), kMainLeft, QStringLiteral("1000")});
        EXPECT_EQ(r.field(QStringLiteral("value")), QStringLiteral("1000"));

        r = runProbe(configDir(), {QStringLiteral("write"), kOutputFormat, QStringLiteral("new")});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.field(QStringLiteral("error")), QStringLiteral("26001"));
        EXPECT_EQ(r.field(QStringLiteral("source")), QStringLiteral("kestrine_registry_probe.cRegistry"));
        EXPECT_EQ(r.field(QStringLiteral("description")), refused);

        // st_mode also carries the file type; the mask keeps just the permission bits that chmod
        // takes.
        ASSERT_EQ(chmod(path.constData(), before.st_mode & 07777), 0);
        EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, kSettingsKey, kOutputFormat).data, QByteArray("stored") + '\0')
            << "the refused write changed nothing";
    }

    // A store folder that cannot even be created.
    const QString lockedHome = temp_.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(lockedHome));
    // Mode 0555 stops everybody but root from creating entries, so the probe cannot make its
    // Kestrine folder here. The write must fail with the same number and text as for an existing
    // store, while a read falls back to its default.
    ASSERT_EQ(chmod(lockedHome.toLocal8Bit().constData(), 0555), 0);
    r = runProbe(lockedHome, {QStringLiteral("write"), kOutputFormat, QStringLiteral("new")});
    EXPECT_EQ(r.field(QStringLiteral("error")), QStringLiteral("26001"));
    EXPECT_EQ(r.field(QStringLiteral("description")), refused);
    r = runProbe(lockedHome, {QStringLiteral("read"), kOutputFormat, QStringLiteral("default")});
    EXPECT_EQ(r.field(QStringLiteral("value")), QStringLiteral("default"));
}

TEST_F(SharedStoreTest, WritesAgainOnceAReadOnlyStoreIsWritableAgain)
{
    prepareSharedFolder(configDir());
    const QString file = configDir() + QStringLiteral("/Kestrine/registry.sqlite3");
    ASSERT_EQ(runProbe(configDir(), {QStringLiteral("write"), kOutputFormat, QStringLiteral("stored")}).exitCode, 0);

    // A read while the file is write-protected leaves a write-protected -shm file behind.
    ASSERT_EQ(chmod(file.toLocal8Bit().constData(), 0444), 0);
    ASSERT_EQ(runProbe(configDir(), {QStringLiteral("read"), kOutputFormat, QStringLiteral("default")})
                  .field(QStringLiteral("value")),
              QStringLiteral("stored"));
    // Only the database becomes writable again. The -shm file keeps the mode it was created with,
    // and that mismatch is what the next write has to cope with.
    ASSERT_EQ(chmod(file.toLocal8Bit().constData(), 0644), 0);
    const QFileInfo shm(file + QStringLiteral("-shm"));
    ASSERT_TRUE(shm.exists() && !(shm.permissions() & QFileDevice::WriteOwner)) << "the fixture needs the stale -shm";

    const ProbeResult r = runProbe(configDir(), {QStringLiteral("write"), kOutputFormat, QStringLiteral("new")});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Reads in yet another process, so the new text must have reached the disk and not just the
    // writer's memory.
    EXPECT_EQ(runProbe(configDir(), {QStringLiteral("read"), kOutputFormat, QStringLiteral("default")})
                  .field(QStringLiteral("value")),
              QStringLiteral("new"));
}

} // namespace
