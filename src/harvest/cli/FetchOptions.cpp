/*
 * Declares the page-loading options on a parser and later turns their texts into FetchSettings.
 * The constructor must run before the command line is parsed, and read() after it. read() stops at
 * the first bad value, and an option that was not given leaves its setting as the caller had it.
 */
#include "harvest/cli/FetchOptions.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>

namespace kestrine {

// The defaults in the help come from a fresh FetchSettings, so they follow that struct when it
// changes.
FetchOptions::FetchOptions(QCommandLineParser& parser)
    : userAgent_(QStringLiteral("user-agent"),
                 QStringLiteral("User-Agent header of every request (default \"%1\").")
                     .arg(QString::fromUtf8(UserAgent())),
                 QStringLiteral("text")),
      timeout_(QStringLiteral("timeout"),
               QStringLiteral("Longest time one page load may take, in seconds (default %1).")
                   .arg(FetchSettings().pageTimeoutMs / 1000),
               QStringLiteral("seconds")),
      tries_(QStringLiteral("tries"),
             QStringLiteral("Tries of a page load that fails before the harvest stops, 1 to %1 (default %2).")
                 .arg(kMaxTries)
                 .arg(FetchSettings().loadAttempts),
             QStringLiteral("n")),
      verbose_(QStringLiteral("verbose"),
               QStringLiteral("A line per request on standard error: method, address, status, bytes, time."))
{
    parser.addOptions({userAgent_, timeout_, tries_, verbose_});
}

bool FetchOptions::read(const QCommandLineParser& parser, FetchSettings& settings, bool& verbose,
                        QString& error) const
{
    if (parser.isSet(userAgent_)) {
        const QString agent = parser.value(userAgent_);
        // A line break would end the header and start another.
        const bool control =
            std::any_of(agent.begin(), agent.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
        // Trimming serves only this test; an accepted text is sent with its blanks. Tabs are
        // refused too, being below 0x20.
        if (agent.trimmed().isEmpty() || control) {
            error = QStringLiteral("--user-agent wants a text on one line, not \"%1\".").arg(agent);
            return false;
        }
        settings.userAgent = agent.toUtf8();
    }
    if (parser.isSet(timeout_)) {
        bool ok = false;
        const double seconds = parser.value(timeout_).toDouble(&ok);
        // Written as !(seconds > 0) so that "nan", which converts without error, is refused as
        // well. The upper limit itself is accepted, and in milliseconds it still fits an int.
        if (!ok || !(seconds > 0) || seconds > kMaxTimeoutS) {
            error = QStringLiteral("--timeout wants a number of seconds above 0 and up to %1 (e.g. 30 or 2.5), "
                                   "not \"%2\".")
                        .arg(kMaxTimeoutS)
                        .arg(parser.value(timeout_));
            return false;
        }
        // 2.5 gives 2500; 0.0004 would round to 0, so it is raised to 1 ms.
        settings.pageTimeoutMs = std::max(1, int(std::lround(seconds * 1000)));
    }
    if (parser.isSet(tries_)) {
        bool ok = false;
        const int tries = parser.value(tries_).toInt(&ok);
        if (!ok || tries < 1 || tries > kMaxTries) {
            error = QStringLiteral("--tries wants a whole number from 1 to %1, not \"%2\".")
                        .arg(kMaxTries)
                        .arg(parser.value(tries_));
            return false;
        }
        settings.loadAttempts = tries;
    }
    // Set only once every value has passed; after an error the caller's flag is unchanged, though
    // settings may already hold the options read before the bad one.
    verbose = parser.isSet(verbose_);
    return true;
}

} // namespace kestrine
