/*
 * Gathers what a run will tell at its end from the countries as they fail, finish or are let go.
 * Failure details replace earlier ones, while the lists grow from country to country.
 */
#include "harvest/run/RunReport.h"

#include "harvest/files/CountryOutput.h"
#include "harvest/run/CountrySearch.h"

namespace kestrine {

void RunReport::fail(CountrySearch* country, const QString& reason, const QString* query)
{
    failure = RunFailure{};
    failure->reason = reason;
    if (query)
        failure->query = *query;
    if (!country)
        return;
    failure->countryCode = country->code();
    failure->countryName = country->name();
    // Asked before fail() is called on the country; a query given by the caller takes precedence.
    if (!query && country->begun())
        failure->query = country->lastQuery();
    failure->keptIn = country->fail();
}

void RunReport::orderDone(const CountrySearch& country)
{
    for (const QString& query : country.order().unresolvedPrefixes())
        unresolved << country.code() + u' ' + query;
}

void RunReport::countryFinished(const QString& code, const CommitReport& commit)
{
    // A partial earlier file is no fair measure, so -1 stands in for its count and
    // PreviousHarvestLine gives no line.
    const qint64 previous = commit.previousPartial && !commit.keptPrevious ? -1 : commit.previousTowns;
    if (const QString line = PreviousHarvestLine(code, commit.towns, previous, commit.keptPrevious);
        !line.isEmpty())
        fewerTowns << line;
}

void RunReport::countryDropped(const CountrySearch& country)
{
    charactersReplaced = charactersReplaced || country.replacedCharacters();
    notices += country.notices();
}

} // namespace kestrine
