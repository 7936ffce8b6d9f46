#pragma once

// A page's bytes to a document: decode by its charset, check that parsing is
// affordable, parse, tie form controls to their forms. Used by the engine for every
// load, and directly by tests, benchmarks and the fuzz target.

#include "platform/PageEngine.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kestrine {

// Limits that keep a hostile or broken page from costing minutes of CPU.
constexpr int kMaxNestingDepth = 4096;            // open elements inside each other
constexpr unsigned long long kMaxParseWork = 250'000'000ULL; // estimated parser steps (~1-2 s)
constexpr unsigned long long kMaxNodes = 1'000'000ULL;       // elements, attributes and text runs (~0.5 GB while parsing)

struct HtmlParseResult {
    HtmlDocument document;                 // null on error
    PageError error = PageError::None;     // None or TooComplex
    QString errorText;
};

// contentType is the HTTP Content-Type value (may be empty); url the page's address.
HtmlParseResult ParseHtmlPage(const QByteArray& body, const QByteArray& contentType, const QUrl& url);

} // namespace kestrine
