/*
 * Spares the engine from parsing a page again when the same bytes return. The first visit stores
 * only the body, the second parses again and keeps that document, and later ones just clone it.
 * Callers of parse() are shown a clone whenever a document is kept, and keep() hands out the kept
 * one.
 */
#include "platform/ParsedPageCache.h"

#include "platform/DomOperations.h"

#include <QHash>

#include <algorithm>

namespace kestrine {

namespace {

// A search page and the pages between its loads, with room to spare. Larger pages
// are not kept: each engine (one per connection) holds a few megabytes at most.
constexpr size_t kEntries = 3;
constexpr qsizetype kMaxKeptBytes = 256 * 1024;

} // namespace

// The hash rules out most entries cheaply; the full comparison ensures that a collision cannot
// return another page.
ParsedPageCache::Entry* ParsedPageCache::find(size_t hash, const QByteArray& body, const QByteArray& contentType,
                                              const QUrl& url)
{
    for (Entry& e : entries_)
        if (e.hash == hash && e.body == body && e.contentType == contentType && e.url == url)
            return &e;
    return nullptr;
}

ParsedPageCache::Entry& ParsedPageCache::slotFor(size_t hash, const QByteArray& body, const QByteArray& contentType,
                                                 const QUrl& url)
{
    if (entries_.size() < kEntries)
        entries_.emplace_back();
    // Each use takes a higher number from uses_, so the lowest marks the entry unused for longest.
    Entry& e = *std::min_element(entries_.begin(), entries_.end(),
                                 [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    e = {hash, body, contentType, url, nullptr, 0};
    return e;
}

HtmlParseResult ParsedPageCache::parse(const QByteArray& body, const QByteArray& contentType, const QUrl& url)
{
    // If the body is too large to keep, keep() must not find the previous page's entry.
    last_ = -1;
    if (body.size() > kMaxKeptBytes)
        return ParseHtmlPage(body, contentType, url);
    const size_t hash = qHash(body);
    Entry* seen = find(hash, body, contentType, url);
    if (seen && seen->parsed) {
        seen->lastUse = ++uses_;
        HtmlParseResult copy;
        copy.document = HtmlDocument(CloneDocument(*seen->parsed));
        remember(*seen, copy.document);
        return copy;
    }
    HtmlParseResult result = ParseHtmlPage(body, contentType, url);
    Entry& e = seen ? *seen : slotFor(hash, body, contentType, url);
    e.lastUse = ++uses_;
    // Only a page seen twice is kept: pages that never come back cost no copy.
    if (seen && result.document.doc_) {
        e.parsed = result.document.doc_;
        result.document = HtmlDocument(CloneDocument(*e.parsed));
    }
    remember(e, result.document);
    return result;
}

void ParsedPageCache::remember(const Entry& entry, const HtmlDocument& shown)
{
    // An index stays right when entries_ grows.
    last_ = &entry - entries_.data();
    lastShown_ = shown.doc_;
}

HtmlDocument ParsedPageCache::keep(const HtmlDocument& shown)
{
    // Refuses a document that did not come from the latest parse(), such as a copy shown since.
    if (last_ < 0 || !shown.doc_ || lastShown_.lock() != shown.doc_)
        return {};
    Entry& e = entries_[std::size_t(last_)];
    // After a first visit the shown document itself becomes the kept one, so the caller must show
    // a clone instead.
    if (!e.parsed)
        e.parsed = shown.doc_;
    return HtmlDocument(e.parsed);
}

} // namespace kestrine
