#pragma once

// One country being searched: its order, the pages that wait for it, and its
// output once it has begun. A country searched ahead, by connections that the
// current one leaves idle, has no output yet: its order hands out searches and
// learns from their pages at once, while the pages (each with the order's
// state right after it), a failure and the order stopping wait here, in
// memory, until the country begins. Nothing of it reaches the disk, the
// journal, the list or the counters before then, so an end of the run
// meanwhile loses nothing: a resume simply makes those searches again.

#include "harvest/fetch/SearchFetcher.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/run/ModeCountry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class CountryHarvest;
class CountryOutput;
struct CommitReport;

// What a country's order is after it has been given a search's page.
struct OrderAfter {
    std::optional<QString> stoppedAt; // the order cannot go on (SearchScheduler::stoppedAt)
    bool savesStateAtStop = false;
    QByteArray state;
    QString upcoming;
};

// What a country's lines are made with, recorded for a resume.
struct LinesOrigin {
    QString outputFormat;
    QString siteAddress;
};

class CountrySearch : public std::enable_shared_from_this<CountrySearch> {
public:
    // The country afresh, or its order restored from `resumeFrom`; touches no
    // file. Throws AppError naming the country and why when the entry cannot
    // be continued (also when its lines were made with another template).
    static std::shared_ptr<CountrySearch> Make(const CountryHarvest& harvest, const QString& code,
                                               const QString& name, std::optional<JournalEntry> resumeFrom,
                                               const LinesOrigin& origin);
    // A country that Make refused: never searched ahead; its begin says why.
    static std::shared_ptr<CountrySearch> Unsearchable(const QString& code, const QString& name);
    ~CountrySearch();

    const QString& code() const { return code_; }
    const QString& name() const { return name_; }
    bool searchable() const { return way_ != nullptr; }
    // Its output is attached: begun and not ended.
    bool begun() const { return output_ != nullptr; }
    ModeCountry& way() { return *way_; }
    SearchScheduler& order() { return way_->order(); }
    const SearchScheduler& order() const { return way_->order(); }
    // The query handed out last, for a failure's message.
    const QString& lastQuery() const { return lastQuery_; }
    void setLastQuery(const QString& query) { lastQuery_ = query; }

    // The order learns from the page; what it is right after.
    OrderAfter feed(const SearchResult& result);

    // Searched ahead: the next search, none while the order waits for a search
    // in flight, and for good once a search failed or the order stopped.
    std::optional<QString> nextAhead();
    void keepAhead(const SearchResult& result);
    // False when the country has begun: its failure is the run's.
    bool failedAhead(const SearchJob& job, const QString& reason);

    // The begin: the output attached, afresh or continuing the .part file.
    // Throws AppError when that fails; the country's files are then unchanged.
    void begin(HarvestJournal& journal, const QString& folder, const LinesOrigin& origin);
    struct Page {
        SearchResult result;
        OrderAfter after;
    };
    struct Failure {
        SearchJob job;
        QString reason;
    };
    // What was searched ahead, in the order it came, taken once at the begin.
    std::vector<Page> takeWaitingPages() { return std::move(pages_); }
    const std::optional<Failure>& failure() const { return failure_; }

    // Begun: a page's rows written out; the towns new to the country given back.
    QList<TownRecord> take(const SearchResult& result);
    // The end of a search: the output and the journal record it, with the
    // order's state right after that search.
    void endSearch(const QByteArray& state, const QString& upcoming);
    // The order stopped at a page: its lines are not kept, and the country
    // can be resumed from it, or from what the order kept of its walk.
    void stoppedAt(const OrderAfter& after);
    // The country's end: completed, stopped (resumable) or failed; each
    // detaches the output. fail() gives the file that keeps the towns so far.
    CommitReport finish();
    void stop();
    QString fail();
    // Characters the locale's set could not hold were written as '?'.
    bool replacedCharacters() const;
    // What the country's files want the user to know (a record set aside).
    QStringList notices() const;

private:
    CountrySearch(QString code, QString name);
    bool held() const;
    void detach();

    QString code_;
    QString name_;
    std::optional<JournalEntry> resumeFrom_;
    std::unique_ptr<ModeCountry> way_;
    bool resumes_ = false;  // the entry's .part file is continued
    QByteArray freshState_; // the order's state as the country was made, for the journal
    QString freshUpcoming_;
    QString lastQuery_;
    std::vector<Page> pages_;
    std::optional<Failure> failure_;
    std::unique_ptr<CountryOutput> output_;
    QString folder_;
    qint32 towns_ = 0;
    bool replacedCharacters_ = false;
    QStringList notices_;
};

} // namespace kestrine
