#pragma once

#include "platform/EventPump.h"
#include "platform/HtmlPageParser.h"
#include "platform/PageEngine.h"

#include <QElapsedTimer>

namespace kestrine::test {

// The harvest's page wait (pump once, then while busy, then until complete), with a
// guard so that a broken engine fails the test instead of hanging it.
inline bool WaitForPage(PageEngine& engine, int guardMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    PumpEvents();
    while ((engine.Busy() || engine.ReadyState() != 4) && clock.elapsed() < guardMs)
        PumpEventsWaiting();
    return !engine.Busy() && engine.ReadyState() == 4;
}

inline HtmlDocument ParseHtml(const QByteArray& html, const QByteArray& contentType = "text/html; charset=utf-8",
                              const QUrl& url = QUrl(QStringLiteral("http://example.test/page.asp")))
{
    return ParseHtmlPage(html, contentType, url).document;
}

} // namespace kestrine::test
