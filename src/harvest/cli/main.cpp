// kestrine-harvest: the harvest without a window, for servers and scripts.

#include "KestrineConfig.h"
#include "platform/core/CountryTypes.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/cli/CliOptions.h"
#include "harvest/cli/CountryCodeCheck.h"
#include "harvest/cli/InterruptNotifier.h"
#include "harvest/cli/ProgressLine.h"
#include "harvest/cli/RequestLine.h"
#include "harvest/cli/ResumeReport.h"
#include "platform/PageEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <unistd.h>

using namespace kestrine;

#define KESTRINE_STR2(x) #x
// Two steps are needed: this macro expands its argument first, and KESTRINE_STR2 then quotes the
// number. With # alone the text would be the macro's name.
#define KESTRINE_STR(x) KESTRINE_STR2(x)

namespace {

// Progress on standard error: one line rewritten in place on a terminal that takes control codes,
// plain lines otherwise.
class ProgressReport {
public:
    explicit ProgressReport(bool terminal) : terminal_(terminal) { clock_.start(); }

    void line(const QString& text)
    {
        // The live line has no line end, so it is erased first; otherwise the text would be
        // printed over it.
        clearLive();
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void live(const QString& text, bool force = false)
    {
        if (!terminal_)
            return;
        // At most one redraw in 100 ms. shown_ is tested first because lastShow_ has not been
        // started before the first draw; after a cleared line the next draw comes at once.
        if (!force && shown_ && lastShow_.elapsed() < 100)
            return;
        lastShow_.start();
        shown_ = true;
        // The carriage return goes back to the line's start, and the code after the text erases
        // what a longer previous text left behind.
        std::fprintf(stderr, "\r%s\x1b[K", qPrintable(text));
        std::fflush(stderr);
    }
    void clearLive()
    {
        if (terminal_ && shown_) {
            std::fputs("\r\x1b[K", stderr);
            shown_ = false;
        }
    }
    bool terminal() const { return terminal_; }
    double elapsedS() const { return clock_.nsecsElapsed() / 1e9; }

private:
    bool terminal_;
    bool shown_ = false;
    QElapsedTimer clock_;
    QElapsedTimer lastShow_;
};

} // namespace

// Parses and checks the options, sets up the run, connects its signals to the report and waits in
// the event loop until the run ends. Exit codes from here: 2 for codes refused by the country
// file, 1 for a failure, skipped codes or codes passed over on resume, 130 for an interrupt, 3 for
// a harvest with warnings, and 0 otherwise.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrine-harvest"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRINE_STR(KESTRINE_VERSION_MAJOR) "." KESTRINE_STR(
        KESTRINE_VERSION_MINOR) "." KESTRINE_STR(KESTRINE_VERSION_PATCH)));

    CliOptions options;
    int exitCode = 0;
    if (!ParseCliOptions(app, options, exitCode))
        return exitCode;

    if (!options.anyCode) {
        if (const QString refusal = CheckCountryCodes(options.countryCodes, options.countryFile); !refusal.isEmpty()) {
            std::fprintf(stderr, "kestrine-harvest: %s\n", qPrintable(refusal));
            return 2;
        }
    }

    // The run gets a pointer to this list, so it is declared before the run and thereby destroyed
    // after it.
    const CodeList countries(options.countryCodes);

    HarvestRun run;
    run.setCountryList(&countries);
    run.setSiteAddress(options.siteAddress);
    run.setOutputFolder(options.outputFolder);
    run.setOutputFormat(options.outputFormat);
    run.setRequestIntervalMs(options.intervalMs);
    run.setHarvestMode(options.complete ? HarvestMode::Complete : HarvestMode::Default);
    run.setConnections(options.connections);
    run.setFetchSettings(options.fetch);
    run.setResume(options.resume ? HarvestRun::Resume::OnlyUnfinished : HarvestRun::Resume::No);

    // With --quiet the report counts as no terminal, so live() and clearLive() do nothing; line()
    // still prints.
    ProgressReport report(CanRewriteLine(::isatty(STDERR_FILENO) == 1, qgetenv("TERM")) && !options.quiet);
    ResumeReport resume;
    if (options.resume) {
        // Comes after the setters above, because it replaces the output format and site address
        // with those of the harvest being continued.
        resume = PrepareResume(run, options);
        for (const QString& line : resume.lines)
            report.line(QStringLiteral("kestrine-harvest: ") + line);
        if (resume.exitCode >= 0)
            return resume.exitCode;
    }

    bool interrupted = false;
    // The handlers are installed only now, so Ctrl-C during the checks above is not turned into an
    // orderly stop.
    InterruptNotifier interrupts;
    QObject::connect(&interrupts, &InterruptNotifier::interrupted, &run, [&] {
        // Only noted here; the exit code is chosen after the event loop has ended.
        interrupted = true;
        report.line(QStringLiteral("kestrine-harvest: interrupted; stopping after closing the current file "
                                   "(press Ctrl-C again to quit at once)."));
        run.Stop();
    });

    QString country;
    double shareAtStart = -1;
    auto figures = [&] {
        // Taken once, at the first live line, with -1 meaning not yet taken. The share that a
        // resumed run starts with is thus kept out of the estimate of the time left.
        if (shareAtStart < 0)
            shareAtStart = run.progress();
        // The values follow the field order of ProgressFigures; a new field there must be matched
        // here.
        return ProgressText({run.progress(), shareAtStart, run.TotalFound(), run.Queries(), report.elapsedS()});
    };
    if (!options.quiet) {
        // The lines below name the last country announced here, so they rely on this signal coming
        // before a country's first search.
        QObject::connect(&run, &HarvestRun::countryChanged, [&](const QString& code) { country = code; });
        QObject::connect(&run, &HarvestRun::queryChanged, [&](const QString& query) {
            if (report.terminal())
                report.live(QStringLiteral("[%1] %2  query %3").arg(country, figures(), query));
            else
                report.line(QStringLiteral("[%1] query %2: towns %3, all towns %4, searches %5")
                                .arg(country, query)
                                .arg(run.CountryCities())
                                .arg(run.TotalFound())
                                .arg(run.Queries()));
        });
        QObject::connect(&run, &HarvestRun::countriesDoneChanged, [&](qint32 done, qint32 selected) {
            // A count of 0 means that no country has ended yet, so there is nothing to report.
            if (done > 0)
                report.line(QStringLiteral("[%1] done: %2 towns; countries %3/%4")
                                .arg(country)
                                .arg(run.CountryCities())
                                .arg(done)
                                .arg(selected));
        });
    }
    if (options.verbose)
        QObject::connect(&run, &HarvestRun::requestEnded,
                         [&](const PageRequestRecord& record) { report.line(RequestLine(record)); });
    // This and the messages that follow are connected outside the quiet test, so --quiet does not
    // hide them.
    QObject::connect(&run, &HarvestRun::waitingUntil, [&](const QDateTime& until) {
        if (until.isValid())
            report.line(QStringLiteral("[%1] the site asked for a pause: waiting until %2")
                            .arg(country, until.toString(QStringLiteral("HH:mm:ss"))));
    });
    QObject::connect(&run, &HarvestRun::runFailed, [&](const QString& message) {
        report.line(QStringLiteral("kestrine-harvest: ") + message);
    });
    QObject::connect(&run, &HarvestRun::charactersReplaced, [&](const QString& message) {
        report.line(QStringLiteral("kestrine-harvest: ") + message);
    });
    QObject::connect(&run, &HarvestRun::codesSkipped, [&](const QStringList&, const QString& message) {
        report.line(QStringLiteral("kestrine-harvest: ") + message);
    });
    QObject::connect(&run, &HarvestRun::unresolvedPrefixes, [&](const QStringList&, const QString& message) {
        report.line(QStringLiteral("kestrine-harvest: ") + message);
    });
    QObject::connect(&run, &HarvestRun::noticed, [&](const QString& message) {
        report.line(QStringLiteral("kestrine-harvest: ") + message);
    });
    // Queued, so that quit() runs from the event loop; called directly before exec() it would have
    // no effect, and the loop would then wait without end.
    QObject::connect(&run, &HarvestRun::runFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    run.Start();
    // A run that is already over after Start() needs no event loop.
    if (run.isRunning())
        app.exec();
    // The summary is printed without the report, so the live line must be gone first.
    report.clearLive();

    const QStringList& unresolved = run.unresolvedQueries();
    if (!options.quiet) {
        std::fprintf(stderr, "Finished: %d towns in %d searches, %lld requests; countries %d/%d.\n",
                     run.TotalFound(), run.Queries(), static_cast<long long>(run.Requests()), run.CountriesDone(),
                     run.CountriesSelected());
        // The count covers all unresolved searches, but only the first ten are named.
        if (!unresolved.isEmpty())
            std::fprintf(stderr, "Unresolved searches: %lld (%s).\n", static_cast<long long>(unresolved.size()),
                         qPrintable(unresolved.mid(0, 10).join(QStringLiteral(", "))));
    }
    // Printed with --quiet too, since it explains an exit code of 3.
    if (!run.fewerTowns().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(PreviousHarvestsMessage(run.fewerTowns())));
    // The order of these tests is the ranking of the outcomes: a failure outweighs an interrupt,
    // and both outweigh warnings.
    if (run.lastFailure() || !run.skippedCodes().isEmpty())
        return 1;
    // A resume that passed a code over and was then interrupted is an interrupted run.
    if (interrupted)
        return 130;
    if (resume.passedOver)
        return 1;
    if (!unresolved.isEmpty() || !run.fewerTowns().isEmpty())
        return kExitCompleteWithWarnings;
    return 0;
}
