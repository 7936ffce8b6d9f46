#pragma once

// One engine's memory of the pages it parsed lately. A page whose bytes come back
// unchanged (a site's search page is the same for every search) is parsed once;
// each later load gets a fresh copy of that document, with its own form state.

#include "platform/HtmlPageParser.h"

#include <QByteArray>
#include <QUrl>

#include <memory>
#include <vector>

namespace kestrine {

struct DomDocumentData;

class ParsedPageCache {
public:
    // As ParseHtmlPage, with the same result.
    HtmlParseResult parse(const QByteArray& body, const QByteArray& contentType, const QUrl& url);

private:
    struct Entry {
        size_t hash = 0;
        QByteArray body;
        QByteArray contentType;
        QUrl url;
        std::shared_ptr<const DomDocumentData> parsed; // kept from the second sighting on
        quint64 lastUse = 0;
    };
    Entry* find(size_t hash, const QByteArray& body, const QByteArray& contentType, const QUrl& url);
    Entry& slotFor(size_t hash, const QByteArray& body, const QByteArray& contentType, const QUrl& url);

    std::vector<Entry> entries_;
    quint64 uses_ = 0;
};

} // namespace kestrine
