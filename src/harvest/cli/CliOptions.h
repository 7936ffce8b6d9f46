#pragma once

#include "harvest/fetch/FetchSettings.h"

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace kestrine {

// A complete harvest that ended with searches it could not narrow, or a
// country that ended with no towns or far fewer than its file held.
constexpr int kExitCompleteWithWarnings = 3;

struct CliOptions {
    QString siteAddress;
    QString outputFolder;
    QString outputFormat;
    QStringList countryCodes;
    bool quiet = false;
    bool resume = false;  // continue the unfinished countries of the folder's journal
    int intervalMs = 0;   // least time between two requests to the site
    bool complete = false; // every town once, fewer searches
    int connections = 1;   // searches in flight at once (complete harvest)
    FetchSettings fetch;   // User-Agent, page time-out, tries
    bool verbose = false;  // a line per request
    QString countryFile;   // lists the codes that may be harvested
    bool anyCode = false;  // harvest codes the country file does not list
};

// Parses the command line; on --help, --version or an error it prints what it
// must and sets exitCode (0 for help and version), returning false.
bool ParseCliOptions(const QCoreApplication& app, CliOptions& options, int& exitCode);

} // namespace kestrine
