// The record of which template wrote each committed country file.
#include "harvest/files/CountryOutput.h"
#include "harvest/files/FileTemplates.h"
#include "harvest/rules/OutputTemplate.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrine;

namespace {

using Templates = QHash<QString, QString>;

enum class End { Completes, CompletesWithLines, Stopped, Fails };

void Harvest(HarvestJournal& journal, const QString& folder, const char* code, End end)
{
    CountryOutput out(journal, folder, QString::fromLatin1(code));
    out.begin();
    out.appendLine(QStringLiteral("a line"));
    out.endSearch("1", 1, QStringLiteral("b*"));
    switch (end) {
    case End::Completes: out.complete(); break;
    case End::CompletesWithLines: out.complete(QStringList{QStringLiteral("the line")}); break;
    case End::Stopped: out.stop("1", 1, QStringLiteral("b*")); break;
    case End::Fails: out.fail(); break;
    }
}

} // namespace

TEST(FileTemplates, EachCommittedFileKeepsTheTemplateOfTheRunThatWroteIt)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    HarvestJournal journal(folder);
    EXPECT_EQ(CommittedTemplates(folder), Templates());

    SetRunTemplate(folder, kCsvFormat);
    Harvest(journal, folder, "FR", End::Completes);
    Harvest(journal, folder, "JP", End::CompletesWithLines);
    EXPECT_EQ(CommittedTemplates(folder), (Templates{{"FR", kCsvFormat}, {"JP", kCsvFormat}}));

    SetRunTemplate(folder, kTabFormat);
    Harvest(journal, folder, "DE", End::Stopped); // a stop replaces DE.txt too
    Harvest(journal, folder, "FR", End::Fails);   // a failure leaves FR.txt, and its record, as they were
    EXPECT_EQ(CommittedTemplates(folder),
              (Templates{{"FR", kCsvFormat}, {"JP", kCsvFormat}, {"DE", kTabFormat}}));
}

TEST(FileTemplates, AFileReplacedWithoutANamedTemplateLosesItsRecord)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The record of another program's run (process 1 lives): not this process's template.
    QFile record(folder + QStringLiteral("/.kestrine-templates"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"({"runs": {"1": "%County%;%Latitude%;%Longitude%"}, "files": {"FR": "%County%;%Latitude%;%Longitude%", "DE": "x%Latitude%,%Longitude%"}})");
    record.close();
    HarvestJournal journal(folder);
    Harvest(journal, folder, "FR", End::Completes);
    EXPECT_EQ(CommittedTemplates(folder), (Templates{{"DE", "x%Latitude%,%Longitude%"}}));

    // A damaged record counts as none, and the next commit writes a good one.
    ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
    record.write("{ not json");
    record.close();
    EXPECT_EQ(CommittedTemplates(folder), Templates());
    SetRunTemplate(folder, kDefaultFormat);
    Harvest(journal, folder, "DE", End::Completes);
    EXPECT_EQ(CommittedTemplates(folder), (Templates{{"DE", kDefaultFormat}}));
}
