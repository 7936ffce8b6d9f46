/*
 * Checks how unfinished journal entries are judged for a resume. Each case passes the same two
 * entries to DecideResume() with its own code list and mode. A refusal concerns the chosen entries
 * together, here because their templates differ, while mode problems are listed one per country.
 * possible() holds only when there is neither.
 */
#include "harvest/run/ResumeDecision.h"
#include "harvest/schedule/DefaultScheduler.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// The state is that of a scheduler that has not given a query yet; being the default one's, it
// cannot be continued in Complete mode.
JournalEntry BegunByDefault(const QString& code, const QString& format)
{
    return JournalEntry{code, DefaultScheduler().saveState(), 40, 3, QStringLiteral("b*"), true, format,
                        QStringLiteral("http://127.0.0.1:8642")};
}

} // namespace

// The window asks about every unfinished country, the command line about the
// codes it was given: a country left out is neither refused nor counted.
TEST(ResumeDecision, JudgesOnlyTheCountriesAsked)
{
    const QString csv = QStringLiteral("%Country%,%Latitude%");
    // The entries differ only in code and template, so DE and FR together are refused while DE
    // alone is not.
    const QList<JournalEntry> unfinished{BegunByDefault(QStringLiteral("DE"), csv),
                                         BegunByDefault(QStringLiteral("FR"), QStringLiteral("%Country%"))};
    struct Case {
        const char* says;
        QStringList codes;
        HarvestMode mode;
        bool refused;       // by template or site
        QStringList modeProblemCodes;
    };
    const Case cases[] = {
        {"both, two templates", {}, HarvestMode::Default, true, {}},
        {"one of them", {QStringLiteral("DE")}, HarvestMode::Default, false, {}},
        {"one, by the other mode", {QStringLiteral("DE")}, HarvestMode::Complete, false, {QStringLiteral("DE")}},
        {"both, by the other mode", {}, HarvestMode::Complete, true, {QStringLiteral("DE"), QStringLiteral("FR")}},
        {"a code with nothing unfinished", {QStringLiteral("PL")}, HarvestMode::Complete, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ResumeDecision d = DecideResume(unfinished, c.codes, QString(), QString(), c.mode);
        EXPECT_EQ(!d.choice.refusal.isEmpty(), c.refused);
        // Must be fatal, since the loop below uses one index for both lists.
        ASSERT_EQ(d.modeProblems.size(), c.modeProblemCodes.size());
        for (qsizetype i = 0; i < d.modeProblems.size(); ++i)
            EXPECT_TRUE(d.modeProblems[i].startsWith(
                QStringLiteral("Cannot continue the harvest of %1: ").arg(c.modeProblemCodes[i])))
                << d.modeProblems[i].toStdString();
        // For PL this is true: no entry matches, so nothing stands in the way.
        EXPECT_EQ(d.possible(), !c.refused && c.modeProblemCodes.isEmpty());
    }
    // What a possible resume continues with: the lines' own template.
    EXPECT_EQ(DecideResume(unfinished, {QStringLiteral("DE")}, QString(), QString(), HarvestMode::Default)
                  .choice.outputFormat,
              csv);
}
