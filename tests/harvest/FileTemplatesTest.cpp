// The record of which template wrote each committed country file.
#include "FolderFiles.h"
#include "FolderStepKill.h"
#include "harvest/files/CountryOutput.h"
#include "harvest/files/FileTemplates.h"
#include "harvest/files/HarvestFolderLock.h"
#include "harvest/files/PartFiles.h"
#include "harvest/rules/OutputTemplate.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace kestrine;
using namespace kestrine::test;

namespace {

using Templates = QHash<QString, QString>;

enum class End { Completes, CompletesWithLines, Stopped, Fails };

// A country begun with `lineTemplate`, as the harvest begins it.
std::unique_ptr<CountryOutput> Begin(HarvestJournal& journal, const QString& folder, const char* code,
                                     const QString& lineTemplate)
{
    auto out = std::make_unique<CountryOutput>(journal, folder, QString::fromLatin1(code));
    JournalEntry fresh = JournalEntry::Afresh(QString::fromLatin1(code));
    fresh.searchState = "0";
    fresh.outputFormat = lineTemplate;
    out->begin(fresh);
    out->appendLine(QStringLiteral("a line"));
    out->endSearch("1", 1, QStringLiteral("b*"));
    return out;
}

void Finish(CountryOutput& out, End end)
{
    switch (end) {
    case End::Completes: out.complete(); break;
    case End::CompletesWithLines: out.complete(QStringList{QStringLiteral("the line")}); break;
    case End::Stopped: out.stop("1", 1, QStringLiteral("b*")); break;
    case End::Fails: out.fail(); break;
    }
}

void Harvest(HarvestJournal& journal, const QString& folder, const char* code, const QString& lineTemplate, End end)
{
    Finish(*Begin(journal, folder, code, lineTemplate), end);
}

} // namespace

// Each file records the template its own lines were made with, also when
// countries of different templates are under way in one process at once.
TEST(FileTemplates, EachCommittedFileRecordsTheTemplateOfItsOwnLines)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    HarvestJournal journal(folder);
    EXPECT_EQ(CommittedTemplates(folder), Templates());

    auto fr = Begin(journal, folder, "FR", kCsvFormat);
    auto jp = Begin(journal, folder, "JP", kTabFormat);
    auto it = Begin(journal, folder, "IT", kDefaultFormat);
    Finish(*jp, End::CompletesWithLines);
    Finish(*fr, End::Completes);
    EXPECT_EQ(CommittedTemplates(folder), (Templates{{"FR", kCsvFormat}, {"JP", kTabFormat}}));
    Finish(*it, End::Stopped); // a stop replaces IT.txt too
    EXPECT_EQ(CommittedTemplates(folder), (Templates{{"FR", kCsvFormat}, {"JP", kTabFormat}, {"IT", kDefaultFormat}}));

    Harvest(journal, folder, "FR", kTabFormat, End::Fails); // a failure leaves FR.txt, and its record, as they were
    EXPECT_EQ(CommittedTemplates(folder)["FR"], kCsvFormat);

    // A resume goes on with the template in the journal, whatever else is under way.
    auto de = Begin(journal, folder, "DE", kDefaultFormat);
    CountryOutput resumed(journal, folder, QStringLiteral("IT"));
    resumed.resume(*journal.entry(QStringLiteral("IT")));
    resumed.complete();
    de->complete();
    EXPECT_EQ(CommittedTemplates(folder),
              (Templates{{"FR", kCsvFormat}, {"JP", kTabFormat}, {"IT", kDefaultFormat}, {"DE", kDefaultFormat}}));
}

TEST(FileTemplates, AFileReplacedWithoutAKnownTemplateLosesItsRecord)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The record as an earlier version left it, with its per-process part.
    QFile record(folder + QStringLiteral("/.kestrine-templates"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"({"runs": {"1": "%County%;%Latitude%;%Longitude%"}, "files": {"FR": "%County%;%Latitude%;%Longitude%", "DE": "x%Latitude%,%Longitude%"}})");
    record.close();
    HarvestJournal journal(folder);
    Harvest(journal, folder, "FR", QString(), End::Completes); // an entry that does not say
    EXPECT_EQ(CommittedTemplates(folder), (Templates{{"DE", "x%Latitude%,%Longitude%"}}));

    // A damaged record counts as none, and the next commit writes a good one.
    ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
    record.write("{ not json");
    record.close();
    EXPECT_EQ(CommittedTemplates(folder), Templates());
    Harvest(journal, folder, "DE", kDefaultFormat, End::Completes);
    EXPECT_EQ(CommittedTemplates(folder), (Templates{{"DE", kDefaultFormat}}));
}

// A kill at any step of a commit: whichever run finishes the commit (the
// folder's lock, or the country's next begin) records the file's template.
TEST(FileTemplates, ACommitFinishedByALaterRunRecordsItsTemplate)
{
    SetFolderStepHook(KillWhenDue);
    int finishedLater = 0;
    for (const End end : {End::Completes, End::CompletesWithLines}) {
        for (int kill = 1; kill < 100; ++kill) {
            SCOPED_TRACE(testing::Message() << "killed after step " << kill << (end == End::Completes ? "" : ", final lines"));
            QTemporaryDir dir;
            const QString folder = dir.path();
            bool killed = false;
            {
                HarvestJournal journal(folder);
                auto out = Begin(journal, folder, "FR", kCsvFormat);
                g_stepsLeft = kill;
                try {
                    Finish(*out, end);
                } catch (const KilledAtStep&) {
                    killed = true;
                }
                g_stepsLeft = -1;
            }
            if (!killed)
                break;
            HarvestJournal journal(folder);
            if (journal.interruptedCommits().isEmpty())
                continue; // killed before the commit began, or after it was done
            ++finishedLater;
            if (kill % 2) {
                const HarvestFolderLock lock(folder);
            } else {
                CountryOutput next(journal, folder, QStringLiteral("FR"));
                next.begin(JournalEntry::Afresh(QStringLiteral("FR")));
            }
            EXPECT_EQ(CommittedTemplates(folder), (Templates{{"FR", kCsvFormat}}));
        }
    }
    SetFolderStepHook(nullptr);
    EXPECT_GE(finishedLater, 4);
}

namespace {

QString RecordFile(const QString& folder)
{
    return folder + QStringLiteral("/.kestrine-templates");
}

// The message of the AppError that `step` throws, or "<no error>".
template <typename Step> QString ErrorOf(Step&& step)
{
    try {
        step();
    } catch (const AppError& error) {
        return error.description();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// The record is a run file like the journal: a link or a folder in its place
// is refused with its name, and nothing outside the output folder is written.
TEST(FileTemplates, ALinkOrAFolderWhereTheRecordShouldBeIsRefused)
{
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "folder");
        QTemporaryDir dir, outside;
        const QString folder = dir.path();
        const QString target = outside.filePath(QStringLiteral("elsewhere"));
        WriteFile(target, "not the harvest's\n");
        if (link)
            ASSERT_TRUE(QFile::link(target, RecordFile(folder)));
        else
            ASSERT_TRUE(QDir().mkdir(RecordFile(folder)));
        HarvestJournal journal(folder);
        auto out = Begin(journal, folder, "FR", kCsvFormat);
        const QString message = ErrorOf([&] { out->complete(); });
        EXPECT_TRUE(message.contains(QStringLiteral(".kestrine-templates"))) << message.toStdString();
        EXPECT_TRUE(message.contains(link ? QStringLiteral("symbolic link") : QStringLiteral("not a regular file")))
            << message.toStdString();
        EXPECT_EQ(ReadFile(target), QByteArray("not the harvest's\n"));
        EXPECT_EQ(QFileInfo(RecordFile(folder)).isSymLink(), link);
        EXPECT_EQ(CommittedTemplates(folder), Templates());
    }
}

// A full disk: the commit fails with the system's reason and the record as it
// was stays whole (it is written beside itself and renamed).
TEST(FileTemplates, AFullDiskWhileTheRecordIsWrittenIsReportedAndKeepsTheOldRecord)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    HarvestJournal journal(folder);
    Harvest(journal, folder, "JP", kTabFormat, End::Completes);
    const QByteArray before = ReadFile(RecordFile(folder));
    auto out = Begin(journal, folder, "FR", kCsvFormat);
    QString message;
    {
        DiskFullFor full(QStringLiteral(".kestrine-templates.new"));
        message = ErrorOf([&] { out->complete(); });
    }
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral(".kestrine-templates"))) << message.toStdString();
    EXPECT_EQ(ReadFile(RecordFile(folder)), before);
    // The commit is finished, and recorded, by the next run on the folder.
    ASSERT_EQ(journal.interruptedCommits(), QStringList{QStringLiteral("FR")});
    { const HarvestFolderLock lock(folder); }
    EXPECT_EQ(CommittedTemplates(folder), (Templates{{"JP", kTabFormat}, {"FR", kCsvFormat}}));
}

// An unreadable record is kept under another name and the commit says so; it
// is never rewritten in place with the one country that came next.
TEST(FileTemplates, AnUnreadableRecordIsSetAsideAndNamedInAMessage)
{
    for (const QByteArray& damaged : {QByteArray("{ not json"), QByteArray("[\"FR\"]"), QByteArray("{\"files\": 7}"),
                                     QByteArray("\xff\xfe garbage", 11)}) {
        SCOPED_TRACE(damaged.toStdString());
        QTemporaryDir dir;
        const QString folder = dir.path();
        WriteFile(RecordFile(folder), damaged);
        HarvestJournal journal(folder);
        auto out = Begin(journal, folder, "DE", kDefaultFormat);
        out->complete();

        const QStringList kept =
            QDir(folder).entryList({QStringLiteral(".kestrine-templates.unreadable-*")}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(ReadFile(folder + QLatin1Char('/') + kept[0]), damaged);
        ASSERT_EQ(out->notices().size(), 1);
        EXPECT_TRUE(out->notices()[0].contains(kept[0])) << out->notices()[0].toStdString();
        EXPECT_EQ(CommittedTemplates(folder), (Templates{{"DE", kDefaultFormat}}));

        // A good record is never set aside.
        Harvest(journal, folder, "FR", kCsvFormat, End::Completes);
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".kestrine-templates.*")}, QDir::Files | QDir::Hidden),
                  kept);
    }
}
