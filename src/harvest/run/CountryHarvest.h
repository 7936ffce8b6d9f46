#pragma once

// One harvest mode's way with a country: its search order, where the page's
// rows go, what its .part file holds, the final lines, the checkpoints before
// a search, and what a stop or a resume means. The run walks the countries,
// hands searches to its connections and keeps the counters; it asks the
// mode's harvest everything else.

#include "harvest/fetch/SearchFetcher.h"
#include "harvest/run/HarvestMode.h"
#include "harvest/rules/TownRecord.h"
#include "harvest/schedule/SearchScheduler.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class CountryOutput;
class HarvestJournal;
struct CommitReport;
struct JournalEntry;

class CountryHarvest {
public:
    // A town's line in the country file, made with the template the run began with.
    using LineFormer = std::function<QString(const TownRecord&)>;

    // The harvest of `mode`; `connections` is asked of the modes that search
    // several prefixes at once.
    static std::unique_ptr<CountryHarvest> Make(HarvestMode mode, int connections, LineFormer formLine);
    // Why `mode` cannot continue the country of `entry` (begun by the other
    // mode, or its searches unreadable); empty when it can, so that a front
    // end can say so before a run begins.
    static QString ContinueProblem(const JournalEntry& entry, HarvestMode mode);
    virtual ~CountryHarvest();

    virtual HarvestMode mode() const = 0;
    // Searches in flight at most, and whether a search may submit again the
    // form of the search page its connection loaded for the country.
    virtual int connections() const = 0;
    virtual bool reuseForm() const = 0;
    // The order of a country not yet begun.
    virtual std::unique_ptr<SearchScheduler> newScheduler() const = 0;

    // What the run tests before handing out searches: the stop request before
    // the pause, after it, or both.
    struct Checkpoint {
        bool stopBeforePause = true;
        bool stopAfterPause = true;
    };
    virtual Checkpoint checkpoint() const = 0;
    // Whether a country stopped now counts as done (the walk goes on to the next).
    virtual bool stopCountsAsDone() const { return false; }
    // Whether idle connections may start the next country's searches while
    // the current one has none to hand out (RunAhead).
    virtual bool runsAhead() const { return false; }

    // What a country's lines are made with, recorded for a resume.
    struct LinesOrigin {
        QString outputFormat;
        QString siteAddress;
    };
    // A country's search order as it begins: afresh, or restored from its
    // journal entry, with its state at that moment for the journal.
    struct Order {
        std::unique_ptr<SearchScheduler> scheduler;
        bool resumes = false; // the entry's .part file is continued
        QByteArray state;
        QString upcoming;
    };
    // The order begin() takes; touches no file. Throws AppError naming the
    // country and why when the entry cannot be continued (also when its lines
    // were made with another template).
    Order order(const QString& code, const std::optional<JournalEntry>& resumeFrom, const LinesOrigin& origin) const;
    // A country begins: afresh, or from its journal entry. Throws as order()
    // does; nothing of the country's files changes then.
    void begin(HarvestJournal& journal, const QString& folder, const QString& code, const QString& name,
               const std::optional<JournalEntry>& resumeFrom, const LinesOrigin& origin);
    // The same with an order made before (which may have searched since).
    void begin(HarvestJournal& journal, const QString& folder, const QString& code, const QString& name,
               const std::optional<JournalEntry>& resumeFrom, const LinesOrigin& origin, Order order);
    bool inCountry() const { return output_ != nullptr; }
    SearchScheduler& scheduler() { return *scheduler_; }
    const SearchScheduler* countryScheduler() const { return scheduler_.get(); } // none between countries

    // A page's rows: written to the country's output; gives the towns the
    // country did not have yet, for the list.
    QList<TownRecord> take(const SearchResult& result);
    // The end of a search: the output and the journal record it, with the
    // order's state as it was right after that search.
    void endSearch(const QByteArray& state, const QString& upcoming);
    // The country's end: completed, stopped (resumable) or failed; each closes
    // the output. fail() gives the file that keeps the country's towns so far.
    CommitReport finish();
    void stop();
    QString fail();
    // Characters the locale's set could not hold were written as '?'.
    bool replacedCharacters() const;
    // What the countries' files want the user to know (a record set aside).
    QStringList notices() const;

protected:
    explicit CountryHarvest(LineFormer formLine);
    QString line(const TownRecord& town) const { return formLine_(town); }
    CountryOutput& output() { return *output_; }
    const QString& folder() const { return folder_; }

    // The mode's handling of a country's towns.
    virtual void beginTowns() = 0;
    // After the output has resumed: the towns of the .part file; throws AppError when unreadable.
    virtual qint32 resumeTowns(const JournalEntry& entry) = 0;
    // The page's towns written out; those new to the country given back.
    virtual QList<TownRecord> keep(const QList<TownRecord>& towns) = 0;
    // The country file's lines, when the .part file holds something else.
    virtual std::optional<QStringList> finalLines() const = 0;

private:
    static QString CannotContinue(const QString& code, const QByteArray& state, HarvestMode mode);
    void endCountry();

    LineFormer formLine_;
    std::unique_ptr<SearchScheduler> scheduler_;
    std::unique_ptr<CountryOutput> output_;
    QString folder_;
    QString code_;
    QString name_;
    qint32 towns_ = 0;
    bool replacedCharacters_ = false;
    QStringList notices_;
};

} // namespace kestrine
