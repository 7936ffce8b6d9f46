#pragma once

// The options of how kestrine-harvest loads the site's pages: --user-agent,
// --timeout, --tries and --verbose.

#include "harvest/fetch/FetchSettings.h"

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;

namespace kestrine {

class FetchOptions {
public:
    // Adds the options to the parser.
    explicit FetchOptions(QCommandLineParser& parser);

    // Reads them; false, with what is wrong in `error`, when a value is not one they take.
    bool read(const QCommandLineParser& parser, FetchSettings& settings, bool& verbose, QString& error) const;

    static constexpr int kMaxTries = 100;
    static constexpr double kMaxTimeoutS = 24 * 60 * 60;

private:
    QCommandLineOption userAgent_;
    QCommandLineOption timeout_;
    QCommandLineOption tries_;
    QCommandLineOption verbose_;
};

} // namespace kestrine
