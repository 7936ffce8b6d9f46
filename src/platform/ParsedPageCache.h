#pragma once

// One engine's memory of the pages it parsed lately. A page whose bytes come back
// unchanged (a site's search page is the same for every search) is parsed once;
// each later load gets a fresh copy of that document, with its own form state.
// A page its engine is asked to keep (a search page whose form is submitted
// again) is this memory's kept copy too, so that it is held once.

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
    // The kept copy of the page that the last parse() gave as `shown`: that
    // document itself when none was kept yet (from now on it is the kept one
    // and must not change), else the one kept before. Null when the page is
    // too large to keep or `shown` is not the last parse's document.
    HtmlDocument keep(const HtmlDocument& shown);

private:
    struct Entry {
        size_t hash = 0;
        QByteArray body;
        QByteArray contentType;
        QUrl url;
        std::shared_ptr<DomDocumentData> parsed; // kept from the second sighting on, or when asked
        quint64 lastUse = 0;
    };
    Entry* find(size_t hash, const QByteArray& body, const QByteArray& contentType, const QUrl& url);
    void remember(const Entry& entry, const HtmlDocument& shown);
    Entry& slotFor(size_t hash, const QByteArray& body, const QByteArray& contentType, const QUrl& url);

    std::vector<Entry> entries_;
    quint64 uses_ = 0;
    qsizetype last_ = -1; // the entry of the last parse(); -1: none
    std::weak_ptr<DomDocumentData> lastShown_;
};

} // namespace kestrine
