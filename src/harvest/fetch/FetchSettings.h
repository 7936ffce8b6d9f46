#pragma once

// How the run's connections load the site's pages. Every connection takes the
// same; the defaults are what the program has always done.

#include "platform/CurlHandles.h"

#include <QByteArray>

namespace kestrine {

struct FetchSettings {
    QByteArray userAgent;               // empty: the program's own (UserAgent())
    int pageTimeoutMs = kPageTimeoutMs; // one page load
    int loadAttempts = 3;               // of a page load that fails: the first try and the retries
};

} // namespace kestrine
