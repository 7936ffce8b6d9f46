// kestrine-harvest: the harvest without a window, for servers and scripts.

#include "KestrineConfig.h"
#include "platform/core/CountryTypes.h"
#include "harvest/HarvestRun.h"
#include "harvest/cli/CliOptions.h"
#include "harvest/cli/InterruptNotifier.h"
#include "harvest/TickedCountryList.h"
#include "platform/PageEngine.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kestrine;

#define KESTRINE_STR2(x) #x
#define KESTRINE_STR(x) KESTRINE_STR2(x)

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

    TickedCountryList countries(options.countryCodes);

    PageEngine engine;
    HarvestRun run(engine);
    run.setCountryList(&countries);
    run.setSiteAddress(options.siteAddress);
    run.setOutputFolder(options.outputFolder);
    run.setOutputFormat(options.outputFormat);

    bool interrupted = false;
    InterruptNotifier interrupts;
    QObject::connect(&interrupts, &InterruptNotifier::interrupted, &run, [&] {
        interrupted = true;
        std::fprintf(stderr, "kestrine-harvest: interrupted; stopping after closing the current file "
                             "(press Ctrl-C again to quit at once).\n");
        run.Stop();
    });

    QString country;
    if (!options.quiet) {
        QObject::connect(&run, &HarvestRun::countryChanged, [&](const QString& code) { country = code; });
        QObject::connect(&run, &HarvestRun::queryChanged, [&](const QString& query) {
            std::fprintf(stderr, "[%s] query %s: towns %d, all towns %d, searches %d\n", qPrintable(country),
                         qPrintable(query), run.CountryCities(), run.TotalFound(), run.Queries());
        });
        QObject::connect(&run, &HarvestRun::countriesDoneChanged, [&](qint32 done, qint32 selected) {
            if (done > 0)
                std::fprintf(stderr, "[%s] done: %d towns; countries %d/%d\n", qPrintable(country),
                             run.CountryCities(), done, selected);
        });
    }
    QObject::connect(&run, &HarvestRun::runFailed, [](const QString& message) {
        std::fprintf(stderr, "kestrine-harvest: %s\n", qPrintable(message));
    });
    QObject::connect(&run, &HarvestRun::codesSkipped, [](const QStringList&, const QString& message) {
        std::fprintf(stderr, "kestrine-harvest: %s\n", qPrintable(message));
    });
    QObject::connect(&run, &HarvestRun::charactersReplaced, [](const QString& message) {
        std::fprintf(stderr, "kestrine-harvest: %s\n", qPrintable(message));
    });

    run.Start();

    if (!options.quiet) {
        std::fprintf(stderr, "Finished: %d towns in %d searches; countries %d/%d.\n", run.TotalFound(),
                     run.Queries(), run.CountriesDone(), run.CountriesSelected());
    }
    if (run.lastFailure() || !run.skippedCodes().isEmpty())
        return 1;
    if (interrupted)
        return 130;
    return 0;
}
