#pragma once

// A harvest wired as the window wires it: a country list model, the names
// map, a page engine and a run writing into a temporary folder. It records
// what the run reports.

#include "platform/core/CountryTypes.h"
#include "harvest/model/RunResults.h"
#include "harvest/run/HarvestRun.h"
#include "platform/PageEngine.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kestrine::test {

// Calls `action` when the run announces its n-th query.
inline QMetaObject::Connection AtQuery(HarvestRun& run, int n, std::function<void()> action)
{
    auto announced = std::make_shared<int>(0);
    return QObject::connect(&run, &HarvestRun::queryChanged, [announced, n, action](const QString&) {
        if (++*announced == n)
            action();
    });
}

// The run's phases by name, for lists a failed check prints readably.
inline QString PhaseName(RunPhase phase)
{
    switch (phase) {
    case RunPhase::Ready: return QStringLiteral("Ready");
    case RunPhase::Running: return QStringLiteral("Running");
    case RunPhase::Pausing: return QStringLiteral("Pausing");
    case RunPhase::Stopping: return QStringLiteral("Stopping");
    case RunPhase::WaitingForSite: return QStringLiteral("WaitingForSite");
    }
    return {};
}

class HarvestFixture {
public:
    HarvestFixture()
    {
        run.setCountryList(&countries);
        run.setCountryNames(&names);
        run.setOutputFolder(folder.path() + u'/');
        run.setDecimalSeparator(u'.');
        results.setDecimalSeparator(u'.');
        ListRunResults(run, results);
        run.setRetryPauseMs(20);
        QObject::connect(&run, &HarvestRun::phaseChanged, [this](RunPhase p) { statuses << PhaseName(p); });
        QObject::connect(&run, &HarvestRun::queryChanged, [this](const QString& q) { queries << q; });
        QObject::connect(&run, &HarvestRun::scrollToLastRow, [this] { ++scrolls; });
        QObject::connect(&run, &HarvestRun::runFailed, [this](const QString& m) { failures << m; });
        QObject::connect(&run, &HarvestRun::countriesDoneChanged,
                         [this](qint32 done, qint32 selected) { countriesPanel = QStringLiteral("%1/%2").arg(done).arg(selected); });
    }

    // Starts the run and handles events until it has ended (or two minutes
    // have passed, so that a fault cannot hang the suite). False on time-out.
    bool runToEnd(int timeoutMs = 120000)
    {
        run.Start();
        return waitForEnd(timeoutMs);
    }

    // Handles events until the run has ended; false on time-out.
    bool waitForEnd(int timeoutMs = 120000)
    {
        QEventLoop loop;
        QObject::connect(&run, &HarvestRun::runFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (run.isRunning())
            loop.exec();
        return !run.isRunning();
    }

    void addCountry(const QString& code, const QString& name, bool ticked = true)
    {
        countries.append(code, ticked);
        names.insert(code, name);
    }

    QString path(const QString& name) const { return folder.path() + u'/' + name; }

    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    CodeList countries;
    CountryNameMap names;
    QTemporaryDir folder;
    HarvestRun run;
    ResultsModel results; // the run's towns, as the window lists them
    QStringList statuses;
    QStringList queries;
    QStringList failures;
    QString countriesPanel;
    int scrolls = 0;
};

} // namespace kestrine::test
