#include "harvest/files/CountryOutput.h"
#include "harvest/files/HarvestFolderLock.h"

#include "FolderFiles.h"
#include "FolderStepKill.h"
#include "harvest/files/PartFiles.h"
#include "harvest/files/RunFile.h"
#include "platform/core/AppError.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kCode = QStringLiteral("FR");
constexpr int kSearches = 4;
const QByteArray kOld = "old complete\r\n";      // CODE.txt before the first run
const QByteArray kOlder = "older complete\r\n";  // its backup

enum class End { Completes, Fails, Stopped, Killed };
enum class Start { Fresh, Resume };

QString Line(const QString& tag, int search, int row)
{
    return QStringLiteral("%1 %2.%3|Paris|48.85").arg(tag).arg(search).arg(row);
}

// The bytes of searches [from, to) of a harvest tagged `tag`.
QByteArray Lines(const QString& tag, int from, int to)
{
    QByteArray bytes;
    for (int search = from; search < to; ++search)
        for (int row = 0; row < 2; ++row)
            bytes += Line(tag, search, row).toUtf8() + "\r\n";
    return bytes;
}

struct Folder {
    QTemporaryDir dir;
    HarvestJournal journal{dir.path()};

    QString folder() const { return dir.path(); }
    QString file(const char* suffix = "") const
    {
        return dir.filePath(QStringLiteral("FR.txt") + QLatin1String(suffix));
    }
    QByteArray current() const { return ReadFile(file()); }
    QByteArray backup() const { return ReadFile(file(".bak")); }
    QByteArray part() const { return ReadFile(file(".part")); }
    void setUp(bool current, bool backup) const
    {
        if (current)
            WriteFile(file(), kOld);
        if (backup)
            WriteFile(file(".bak"), kOlder);
    }
};

// One run of FR as the harvest drives it: a fresh start, or a resume from the
// journal's entry; two lines per search; a run that does not complete ends
// after two more searches (Fails and Killed in the middle of the next one).
void Harvest(Folder& f, const QString& tag, End end, Start start = Start::Fresh)
{
    CountryOutput out(f.journal, f.folder(), kCode);
    int search = 0;
    const auto entry = f.journal.entry(kCode);
    if (start == Start::Resume && entry) {
        out.resume(*entry);
        search = entry->searchState.toInt();
    } else {
        out.begin(JournalEntry::Afresh(kCode));
    }
    const int last = end == End::Completes ? kSearches : std::min(search + 2, kSearches - 1);
    for (; search < last; ++search) {
        out.appendLine(Line(tag, search, 0));
        out.appendLine(Line(tag, search, 1));
        out.endSearch(QByteArray::number(search + 1), 2 * (search + 1), QStringLiteral("q%1*").arg(search + 1));
    }
    switch (end) {
    case End::Completes:
        out.complete();
        break;
    case End::Stopped:
        out.stop(QByteArray::number(search), 2 * search, QStringLiteral("q%1*").arg(search));
        break;
    case End::Fails:
        out.appendLine(Line(tag, search, 0));
        EXPECT_EQ(out.fail(), f.file(".part"));
        break;
    case End::Killed: // destroyed in the middle of a search
        out.appendLine(Line(tag, search, 0));
        break;
    }
}

// Whether CODE.txt counts as partial must match what it is; without a CODE.txt
// the mark means nothing.
void ExpectPartialMark(const Folder& f, bool currentIsComplete)
{
    if (QFile::exists(f.file())) {
        EXPECT_EQ(CurrentFileIsPartial(f.folder(), kCode), !currentIsComplete);
    }
}

} // namespace

TEST(CountryOutputTest, EveryEndKeepsTheLatestCompleteHarvest)
{
    enum Before { Nothing, Current, CurrentAndBackup, BackupOnly };
    const QByteArray fresh = Lines(QStringLiteral("new"), 0, kSearches);
    const QByteArray partial = Lines(QStringLiteral("new"), 0, 2);
    const QByteArray none = "<missing>";
    const struct {
        Before before;
        End end;
        QByteArray current;
        QByteArray backup;
    } cases[] = {
        {Nothing, End::Completes, fresh, none},
        {Current, End::Completes, fresh, kOld},
        {CurrentAndBackup, End::Completes, fresh, kOld},
        {BackupOnly, End::Completes, fresh, kOlder}, // no current file to push the backup out
        {Nothing, End::Stopped, partial, none},
        {Current, End::Stopped, partial, kOld},
        {CurrentAndBackup, End::Stopped, partial, kOld},
        {BackupOnly, End::Stopped, partial, kOlder},
        {Nothing, End::Fails, none, none},
        {Current, End::Fails, kOld, none},
        {CurrentAndBackup, End::Fails, kOld, kOlder},
        {BackupOnly, End::Fails, none, kOlder},
        {Nothing, End::Killed, none, none},
        {Current, End::Killed, kOld, none},
        {CurrentAndBackup, End::Killed, kOld, kOlder},
        {BackupOnly, End::Killed, none, kOlder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << ", end " << int(c.end));
        Folder f;
        f.setUp(c.before == Current || c.before == CurrentAndBackup,
                c.before == CurrentAndBackup || c.before == BackupOnly);
        Harvest(f, QStringLiteral("new"), c.end);

        EXPECT_EQ(f.current(), c.current);
        EXPECT_EQ(f.backup(), c.backup);
        EXPECT_FALSE(QFile::exists(f.file(".new")));
        EXPECT_EQ(CurrentFileIsPartial(f.folder(), kCode), c.end == End::Stopped);
        const auto entry = f.journal.entry(kCode);
        if (c.end == End::Completes) {
            EXPECT_FALSE(QFile::exists(f.file(".part")));
            EXPECT_FALSE(entry);
            EXPECT_EQ(JournalFiles(f.folder()), QStringList()) << "a folder with nothing unfinished keeps no journal";
            continue;
        }
        // The lines so far stay beside the files, and the journal knows how many of them count.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->partBytes, partial.size());
        EXPECT_EQ(entry->searchState, "2");
        EXPECT_EQ(entry->towns, 4);
        EXPECT_EQ(entry->nextQuery, QStringLiteral("q2*"));
        EXPECT_EQ(entry->stopped, c.end == End::Stopped);
        EXPECT_TRUE(f.part().startsWith(partial));
        EXPECT_EQ(f.part().size() > partial.size(), c.end == End::Fails) << "a failure keeps its last lines too";
    }
}

// Runs one after another on one folder. After each: the latest complete harvest
// is CODE.txt or its backup, and CODE.txt counts as partial exactly when it is.
TEST(CountryOutputTest, RepeatedRunsNeverLoseTheLatestCompleteHarvest)
{
    using enum End;
    const struct {
        bool before; // CODE.txt and backup, or no file
        std::vector<End> runs;
        QString current; // "old", "older", "runN" (complete) or "runN partial"
        QString backup;
    } cases[] = {
        {true, {Stopped, Stopped}, "run2 partial", "old"},
        {true, {Fails, Fails}, "old", "older"},
        {true, {Stopped, Completes}, "run2", "old"},
        {true, {Killed, Stopped, Fails, Stopped, Completes}, "run5", "old"},
        {true, {Completes, Stopped, Killed, Stopped, Completes}, "run5", "run1"},
        {true, {Stopped, Fails, Killed}, "run1 partial", "old"},
        {false, {Stopped, Stopped, Completes}, "run3", "<missing>"},
    };
    for (const auto& c : cases) {
        Folder f;
        f.setUp(c.before, c.before);
        std::map<QString, QByteArray> files{{"old", kOld}, {"older", kOlder}, {"<missing>", "<missing>"}};
        QByteArray latestComplete = c.before ? kOld : QByteArray();
        for (size_t i = 0; i < c.runs.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "case ending in " << c.current.toStdString() << ", run " << i + 1);
            const QString tag = QStringLiteral("run%1").arg(i + 1);
            Harvest(f, tag, c.runs[i]);
            files[tag] = Lines(tag, 0, kSearches);
            files[tag + " partial"] = Lines(tag, 0, 2);
            if (c.runs[i] == Completes)
                latestComplete = files[tag];

            const QByteArray current = f.current();
            if (!latestComplete.isEmpty()) {
                EXPECT_TRUE(current == latestComplete || f.backup() == latestComplete);
            }
            const bool currentIsComplete = current == latestComplete || current == kOld || current == kOlder;
            ExpectPartialMark(f, currentIsComplete);
        }
        EXPECT_EQ(f.current(), files[c.current]);
        EXPECT_EQ(f.backup(), files[c.backup]);
    }
}

// A kill after any change to the folder - a write of the journal, a move, a
// deletion - during a stop, a resume and a completion: the folder still holds
// the latest complete harvest. Then either the folder's lock finishes what the
// kill left and a resume ends in the same file as an uninterrupted run, or the
// next run's begin/resume does: a harvest whose commit was cut short counts as
// complete and is the backup of the run after it.
TEST(CountryOutputTest, KillAtAnyStepThenResumeEqualsAnUninterruptedRun)
{
    const QByteArray x = Lines(QStringLiteral("x"), 0, kSearches);
    const QByteArray y = Lines(QStringLiteral("y"), 0, kSearches);
    SetFolderStepHook(KillWhenDue);
    bool finishedWithoutKill = false;
    int killPoints = 0;
    for (int kill = 1; !finishedWithoutKill && kill < 200; ++kill) {
        SCOPED_TRACE(testing::Message() << "killed after step " << kill);
        Folder f;
        f.setUp(true, true);
        g_stepsLeft = kill;
        try {
            Harvest(f, QStringLiteral("x"), End::Stopped);
            Harvest(f, QStringLiteral("x"), End::Completes, Start::Resume);
            finishedWithoutKill = true;
        } catch (const KilledAtStep&) {
            ++killPoints;
        }
        g_stepsLeft = -1;

        EXPECT_TRUE(f.current() == kOld || f.backup() == kOld || f.current() == x);
        const bool currentIsComplete = f.current() == kOld || f.current() == x;
        const bool commitPending = !f.journal.interruptedCommits().isEmpty(); // it outweighs the partial mark
        const bool xDone = f.current() == x || commitPending;
        if (!commitPending) {
            ExpectPartialMark(f, currentIsComplete);
        }

        if (kill % 2) {
            { HarvestFolderLock lock(f.folder()); }
            if (!xDone)
                Harvest(f, QStringLiteral("x"), End::Completes, Start::Resume);
            EXPECT_EQ(f.current(), x);
            EXPECT_EQ(f.backup(), kOld);
        } else if (xDone) {
            Harvest(f, QStringLiteral("y"), End::Completes, Start::Resume);
            EXPECT_EQ(f.current(), y);
            EXPECT_EQ(f.backup(), x);
        } else {
            Harvest(f, QStringLiteral("x"), End::Completes, Start::Resume);
            EXPECT_EQ(f.current(), x);
            EXPECT_EQ(f.backup(), kOld);
        }
        EXPECT_FALSE(QFile::exists(f.file(".part")));
        EXPECT_EQ(JournalFiles(f.folder()), QStringList());
    }
    SetFolderStepHook(nullptr);
    EXPECT_TRUE(finishedWithoutKill);
    EXPECT_GT(killPoints, 10); // every search's journal write, the stop's and the commit's moves
}

TEST(CountryOutputTest, ResumeCutsThePartFileBackToTheJournal)
{
    const struct {
        const char* name;
        void (*damage)(const QString& part);
        bool resumes;
    } cases[] = {
        {"a kill left lines the journal never recorded",
         [](const QString& part) { WriteFile(part, ReadFile(part) + "x 2.0|Par"); }, true},
        {"nothing to cut", [](const QString&) {}, true},
        {"the file is shorter than the journal says",
         [](const QString& part) { WriteFile(part, ReadFile(part).left(5)); }, false},
        {"the file is gone", [](const QString& part) { QFile::remove(part); }, false},
        {"its bytes were replaced by others of the same length",
         [](const QString& part) { WriteFile(part, QByteArray(ReadFile(part).size(), 'x')); }, false},
        {"one byte of a line changed",
         [](const QString& part) {
             QByteArray bytes = ReadFile(part);
             bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == '7' ? '8' : '7';
             WriteFile(part, bytes);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        f.setUp(true, false);
        Harvest(f, QStringLiteral("x"), End::Killed);
        c.damage(f.file(".part"));
        if (c.resumes) {
            Harvest(f, QStringLiteral("x"), End::Completes, Start::Resume);
            EXPECT_EQ(f.current(), Lines(QStringLiteral("x"), 0, kSearches));
            EXPECT_EQ(f.backup(), kOld);
            continue;
        }
        try {
            Harvest(f, QStringLiteral("x"), End::Completes, Start::Resume);
            ADD_FAILURE() << "resumed";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("Start FR afresh"))) << e.description().toStdString();
        }
        EXPECT_EQ(f.current(), kOld);
    }
}

// The message names the file; a journal of an older version, which kept no
// hash, still resumes.
TEST(CountryOutputTest, AResumeRefusesAPartFileThatIsNotTheOneItsJournalRecorded)
{
    Folder f;
    Harvest(f, QStringLiteral("x"), End::Killed);
    const std::optional<JournalEntry> entry = f.journal.entry(kCode);
    ASSERT_TRUE(entry && entry->partBytes > 0);
    EXPECT_TRUE(entry->partHash.startsWith(QStringLiteral("crc32:"))) << entry->partHash.toStdString();
    const QByteArray held = f.part();
    QByteArray other = held;
    other.replace("x", "y");
    ASSERT_NE(other, held);
    WriteFile(f.file(".part"), other);
    try {
        Harvest(f, QStringLiteral("x"), End::Completes, Start::Resume);
        ADD_FAILURE() << "resumed";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(f.file(".part")))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QStringLiteral("does not hold what its journal recorded")))
            << e.description().toStdString();
    }
    EXPECT_EQ(f.part(), other) << "a refused file is left as it is";

    JournalEntry older = *entry;
    older.partHash.clear();
    f.journal.put(older);
    WriteFile(f.file(".part"), held);
    Harvest(f, QStringLiteral("x"), End::Completes, Start::Resume);
    EXPECT_EQ(f.current(), Lines(QStringLiteral("x"), 0, kSearches));
}

TEST(CountryOutputTest, AFullDiskEndsTheSearchWithTheSystemsReason)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    Folder f;
    f.setUp(true, true);
    CountryOutput out(f.journal, f.folder(), kCode);
    out.begin(JournalEntry::Afresh(kCode));
    const DiskFullFor full(QStringLiteral("FR.txt.part"));
    out.appendLine(Line(QStringLiteral("x"), 0, 0));
    try {
        out.endSearch("1", 1, QStringLiteral("b*"));
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        const QString message = e.description();
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("FR.txt.part"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Make room on the disk"))) << message.toStdString();
    }
    ASSERT_TRUE(f.journal.entry(kCode)) << "the country stays unfinished";
    EXPECT_EQ(f.journal.entry(kCode)->partBytes, 0) << "a search that was not written is not recorded";
    EXPECT_EQ(f.journal.entry(kCode)->searchState, QByteArray()) << "a search that was not written is not recorded";
    out.fail();
    EXPECT_EQ(f.current(), kOld);
    EXPECT_EQ(f.backup(), kOlder);
}

// A harvest that keeps its own records in the .part file (the complete
// harvest's towns) reads them back at resume and writes its lines only when
// the country ends: the final file then holds those lines, never the records.
TEST(CountryOutputTest, RecordsInThePartFileGiveWayToTheGivenLines)
{
    const QStringList lines{QStringLiteral("Aa|1"), QStringLiteral("Bb|2")};
    const QByteArray shown = "Aa|1\r\nBb|2\r\n";
    for (const End end : {End::Completes, End::Stopped}) {
        SCOPED_TRACE(int(end));
        Folder f;
        f.setUp(true, false);
        {
            CountryOutput out(f.journal, f.folder(), kCode);
            out.begin(JournalEntry::Afresh(kCode));
            out.appendRaw("rec 1\n");
            out.endSearch("s1", 1, {});
            out.appendRaw("rec 2, never recorded\n"); // killed in the next search
        }
        CountryOutput out(f.journal, f.folder(), kCode);
        out.resume(*f.journal.entry(kCode));
        EXPECT_EQ(out.partContents(), QByteArray("rec 1\n"));
        out.appendRaw("rec 2\n");
        if (end == End::Completes) {
            out.complete(lines);
            EXPECT_EQ(f.current(), shown);
            EXPECT_EQ(f.backup(), kOld);
            EXPECT_EQ(f.part(), QByteArray("<missing>"));
            EXPECT_FALSE(f.journal.entry(kCode));
        } else {
            out.stop("s2", 2, {}, lines);
            EXPECT_EQ(f.current(), shown);
            EXPECT_EQ(f.backup(), kOld);
            EXPECT_EQ(f.part(), QByteArray("rec 1\nrec 2\n")); // kept for a resume
            ASSERT_TRUE(f.journal.entry(kCode));
            EXPECT_TRUE(f.journal.entry(kCode)->stopped);
            EXPECT_TRUE(CurrentFileIsPartial(f.folder(), kCode));
        }
        EXPECT_FALSE(QFile::exists(f.file(".new")));
    }
}

// Lines reach the file in the locale's character set; what it cannot hold
// becomes '?', and the output says so.
TEST(CountryOutputTest, LinesAreWrittenInTheLocalesCharacterSet)
{
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") && !std::setlocale(LC_CTYPE, "de_DE"))
        GTEST_SKIP() << "no ISO-8859-1 locale installed";
    Folder f;
    {
        CountryOutput out(f.journal, f.folder(), kCode);
        out.begin(JournalEntry::Afresh(kCode));
        out.appendLine(QStringLiteral("\u0141\u00f3d\u017a|Z\u00fcrich"));
        out.endSearch("1", 1, QString());
        EXPECT_TRUE(out.replacedCharacters());
        out.complete();
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(f.current(), QByteArray("?\xf3" "d?|Z\xfcrich\r\n"));
}

namespace {

// Runs `attack` with a kill after the n-th change to the folder, for n = 1, 2
// ... until it runs through; `check` looks at the folder after each kill.
// Gives the number of kills.
template <class Attack, class Check>
int KillAtEveryStep(Attack attack, Check check)
{
    SetFolderStepHook(KillWhenDue);
    int kills = 0;
    for (int kill = 1; kill < 200; ++kill) {
        SCOPED_TRACE(testing::Message() << "killed after step " << kill);
        Folder f;
        f.setUp(true, false);
        g_stepsLeft = -1;
        bool killed = false;
        try {
            attack(f, [kill] { g_stepsLeft = kill; });
        } catch (const KilledAtStep&) {
            killed = true;
            ++kills;
        }
        g_stepsLeft = -1;
        if (!killed)
            break;
        check(f);
    }
    SetFolderStepHook(nullptr);
    return kills;
}

} // namespace

// Beginning a country afresh replaces its entry in one step: a kill never
// leaves the journal without it (a resume would pass it over).
TEST(CountryOutputTest, BeginningACountryNeverDropsItFromTheJournal)
{
    const int kills = KillAtEveryStep(
        [](Folder& f, auto armKill) {
            f.journal.put(JournalEntry{kCode, "7", 0, 0, QStringLiteral("h*"), false});
            f.journal.put(JournalEntry{QStringLiteral("DE"), "3", 0, 0, QStringLiteral("c*"), false});
            armKill();
            CountryOutput out(f.journal, f.folder(), kCode);
            out.begin(JournalEntry::Afresh(kCode));
            out.appendLine(Line(QStringLiteral("x"), 0, 0));
            out.endSearch("1", 1, QStringLiteral("b*"));
        },
        [](const Folder& f) {
            HarvestJournal reopened(f.folder());
            EXPECT_TRUE(reopened.entry(kCode));
            EXPECT_TRUE(reopened.entry(QStringLiteral("DE")));
        });
    EXPECT_GE(kills, 2);
}

// The complete harvest's records give way to its final lines: a kill at any
// step leaves either the records (a resume reads them back) or a commit that
// the folder's lock finishes; the result is the file of an uninterrupted run.
TEST(CountryOutputTest, AKillWhileTheFinalLinesReplaceTheRecordsResumesOrFinishes)
{
    QByteArray records;
    for (int i = 0; i < 50; ++i)
        records += "record of a town found by the harvest " + QByteArray::number(i) + '\n';
    const QStringList lines{QStringLiteral("Aa|1")};
    const int kills = KillAtEveryStep(
        [&](Folder& f, auto armKill) {
            {
                CountryOutput out(f.journal, f.folder(), kCode);
                out.begin(JournalEntry::Afresh(kCode));
                out.appendRaw(records);
                out.endSearch("s1", 50, {});
            }
            armKill();
            CountryOutput out(f.journal, f.folder(), kCode);
            out.resume(*f.journal.entry(kCode));
            out.complete(lines);
        },
        [&](Folder& f) {
            EXPECT_TRUE(f.current() == kOld || f.backup() == kOld);
            { HarvestFolderLock lock(f.folder()); }
            if (const auto entry = f.journal.entry(kCode)) {
                CountryOutput out(f.journal, f.folder(), kCode);
                out.resume(*entry);
                EXPECT_EQ(out.partContents(), records);
                out.complete(lines);
            }
            EXPECT_EQ(f.current(), QByteArray("Aa|1\r\n"));
            EXPECT_EQ(f.backup(), kOld);
        });
    EXPECT_GE(kills, 3);
}

// Whether CODE.txt is a stopped harvest does not live only in the journal:
// deleting the journal, as its message advises, keeps the latest complete
// harvest in the backup.
TEST(CountryOutputTest, DeletingTheJournalNeverPushesTheLatestCompleteHarvestOut)
{
    Folder f;
    f.setUp(true, true);
    Harvest(f, QStringLiteral("x"), End::Stopped);
    ASSERT_EQ(f.backup(), kOld);
    for (const QString& name : JournalFiles(f.folder()))
        ASSERT_TRUE(QFile::remove(f.dir.filePath(name)));
    HarvestJournal fresh(f.folder());
    {
        CountryOutput out(fresh, f.folder(), kCode);
        out.begin(JournalEntry::Afresh(kCode));
        out.appendLine(Line(QStringLiteral("y"), 0, 0));
        out.endSearch("1", 1, {});
        out.complete();
    }
    EXPECT_EQ(f.backup(), kOld);
    EXPECT_EQ(f.current(), Line(QStringLiteral("y"), 0, 0).toUtf8() + "\r\n");
}

// A link where a run file should be is refused, never written through: the
// file it points to, outside the folder, stays as it was.
TEST(CountryOutputTest, ALinkWhereARunFileShouldBeIsNeverWrittenThrough)
{
    for (const char* suffix : {".part", ".new", ".partial", "journal.0", "journal.1"}) {
        SCOPED_TRACE(suffix);
        Folder f;
        f.setUp(true, true);
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("precious.txt"));
        WriteFile(outside, "precious\n");
        const QString name = QString::fromLatin1(suffix);
        const QString link = name.startsWith(u'j') ? f.journal.path() + name.mid(7) : f.file(suffix);
        ASSERT_TRUE(QFile::link(outside, link));
        try {
            Harvest(f, QStringLiteral("x"), End::Stopped);
            Harvest(f, QStringLiteral("x"), End::Completes, Start::Resume);
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("symbolic link"))) << e.description().toStdString();
        }
        EXPECT_EQ(ReadFile(outside), QByteArray("precious\n"));
        EXPECT_FALSE(QFileInfo(f.file()).isSymLink());
        EXPECT_TRUE(f.current() == kOld || f.backup() == kOld);
    }
}

// A failure whose last lines could not reach the .part file (the disk is
// full) does not claim that the towns found are kept there.
TEST(CountryOutputTest, AFailureClaimsThePartFileOnlyWhenTheLinesReachedIt)
{
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull);
        Folder f;
        f.setUp(true, false);
        CountryOutput out(f.journal, f.folder(), kCode);
        out.begin(JournalEntry::Afresh(kCode));
        out.appendLine(Line(QStringLiteral("x"), 0, 0));
        out.endSearch("1", 1, QStringLiteral("b*"));
        out.appendLine(Line(QStringLiteral("x"), 1, 0));
        std::optional<DiskFullFor> full;
        if (diskFull)
            full.emplace(QStringLiteral("FR.txt.part"));
        EXPECT_EQ(out.fail(), diskFull ? QString() : f.file(".part"));
    }
}

// A full disk says so, and advises room on the disk; other failures advise
// what fits them.
TEST(CountryOutputTest, AFullDiskAndOtherWriteErrorsSayWhatFailedAndWhatToDo)
{
    Folder f;
    f.journal.put(JournalEntry{kCode, "1", 0, 0, {}, false});
    {
        const DiskFullFor full(QStringLiteral(".kestrine-journal.1"));
        try {
            f.journal.put(JournalEntry{kCode, "2", 0, 0, {}, false});
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            const QString message = e.description();
            EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral(".kestrine-journal.1"))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("Make room on the disk"))) << message.toStdString();
        }
    }
    EXPECT_EQ(f.journal.entry(kCode)->searchState, QByteArray("1")) << "the journal is what it was";
    for (const int error : {EACCES, EROFS, ELOOP}) {
        EXPECT_FALSE(AdviceFor(error).contains(QStringLiteral("Make room"))) << error;
        EXPECT_NE(SystemReason(error), QStringLiteral("Unknown error")) << error;
    }
}

// An empty harvest never takes the place of towns: not as CODE.txt, and an
// empty CODE.txt never becomes the backup over one with towns.
TEST(CountryOutputTest, AnEmptyHarvestNeverPushesTownsOut)
{
    const QByteArray missing = "<missing>";
    const QByteArray towns = Lines(QStringLiteral("x"), 0, 1); // two lines
    const struct {
        const char* name;
        QByteArray current, backup; // before; missing: none
        QByteArray harvest;         // the new lines
        QByteArray currentAfter, backupAfter;
        bool kept;
        qint64 previousTowns;
    } cases[] = {
        {"empty over towns keeps them", kOld, kOlder, "", kOld, kOlder, true, 1},
        {"empty over towns without a backup", kOld, missing, "", kOld, missing, true, 1},
        {"towns over an empty file keep the backup", "", kOlder, towns, towns, kOlder, false, 0},
        {"towns over towns rotate", kOld, kOlder, towns, towns, kOld, false, 1},
        {"empty without a file is written", missing, kOlder, "", "", kOlder, false, -1},
        {"empty over empty rotates", "", missing, "", "", "", false, 0},
    };
    for (const bool finalLines : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (finalLines ? ", final lines" : ", part file"));
            Folder f;
            if (c.current != missing)
                WriteFile(f.file(), c.current);
            if (c.backup != missing)
                WriteFile(f.file(".bak"), c.backup);
            CountryOutput out(f.journal, f.folder(), kCode);
            out.begin(JournalEntry::Afresh(kCode));
            QStringList lines;
            for (const QByteArray& line : c.harvest.split('\n'))
                if (!line.isEmpty())
                    lines << QString::fromUtf8(line.chopped(1));
            CommitReport report;
            if (finalLines) {
                out.appendRaw("records that give way");
                out.endSearch("1", 0, {});
                report = out.complete(lines);
            } else {
                for (const QString& line : lines)
                    out.appendLine(line);
                out.endSearch("1", int(lines.size()), {});
                report = out.complete();
            }
            EXPECT_EQ(f.current(), c.currentAfter);
            EXPECT_EQ(f.backup(), c.backupAfter);
            EXPECT_EQ(report.keptPrevious, c.kept);
            EXPECT_EQ(report.towns, lines.size());
            EXPECT_EQ(report.previousTowns, c.previousTowns);
            EXPECT_FALSE(QFile::exists(f.file(".part")));
            EXPECT_FALSE(f.journal.entry(kCode));
        }
    }
}
