#pragma once

// The embedded web page engine: loads pages over HTTP (libcurl), parses them
// (gumbo, inside one source file) into a small DOM of its own and offers the
// operations that the town search drives. Single-threaded: a load runs on the
// Qt event loop and ends in loadFinished(), which carries back the id the
// caller began it with, so that a caller tells its own load from another's.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace kestrine {

class PageEngine;
struct DomDocumentData; // engine-private
struct DomNode;         // engine-private
struct HtmlParseResult; // HtmlPageParser.h
struct PageRequest;     // PageTransfer.h
struct TransferReply;   // CurlTransfer.h

// A handle on one element of a loaded document. Cheap to copy; keeps its
// document alive, so a handle stays valid (and inert) after the engine has
// moved on to another page. A default-constructed handle is null.
class HtmlElement {
public:
    HtmlElement() = default;
    bool isNull() const { return node_ == nullptr; }

    QString tagName() const;                      // upper case, e.g. "TABLE"
    QString getAttribute(const QString& name) const;
    QString value() const;                        // form controls
    void setValue(const QString& value);          // form controls
    // What a click changes in the page: boxes, radio buttons, a reset. A form is
    // sent by PageEngine::Submit.
    void click();
    QString innerText() const;                    // rendered text
    QString innerHTML() const;                    // serialised children
    // innerHTML().indexOf(text), without keeping the markup.
    qsizetype innerHTMLIndexOf(const QString& text) const;

    // Whether the page's markup closed it with its own end tag (a page cut
    // short leaves the elements still open at its end without one).
    bool endTagInSource() const;
    QList<HtmlElement> rows() const;   // TABLE: thead rows, body rows, tfoot rows
    QList<HtmlElement> cells() const;  // TR: td and th children
    // TR: the rendered text of its first `count` cells (of all when it has fewer) and,
    // in *cellCount, how many cells it has; as cells() and innerText(), without a
    // handle per cell.
    QStringList cellTexts(int count, int* cellCount = nullptr) const;

private:
    friend class HtmlDocument;
    friend class HtmlForm;
    friend class PageEngine;
    HtmlElement(std::shared_ptr<DomDocumentData> doc, DomNode* node)
        : doc_(std::move(doc)), node_(node) {}
    std::shared_ptr<DomDocumentData> doc_;
    DomNode* node_ = nullptr;
};

// A form and its listed elements (form.elements) in tree order.
class HtmlForm {
public:
    HtmlForm() = default;
    bool isNull() const { return form_.isNull(); }
    int elementCount() const;
    HtmlElement element(int index) const;          // null when out of range
    HtmlElement element(const QString& name) const; // by name or id; null when absent

private:
    friend class HtmlDocument;
    friend class PageEngine;
    explicit HtmlForm(HtmlElement form) : form_(std::move(form)) {}
    HtmlElement form_;
};

class HtmlDocument {
public:
    HtmlDocument() = default;
    bool isNull() const { return !doc_; }
    QUrl url() const;                               // after redirects
    HtmlElement body() const;
    int formCount() const;
    HtmlForm form(int index) const;                 // null when out of range
    QList<HtmlElement> tags(const QString& tagName) const; // All.tags(...), document order

private:
    friend class PageEngine;
    friend class ParsedPageCache;
    friend HtmlParseResult ParseHtmlPage(const QByteArray& body, const QByteArray& contentType, const QUrl& url);
    explicit HtmlDocument(std::shared_ptr<DomDocumentData> doc) : doc_(std::move(doc)) {}
    std::shared_ptr<DomDocumentData> doc_;
};

// One request of the engine as it ended (not one it cancelled), for a log of
// what the site answered.
struct PageRequestRecord {
    QByteArray method;   // "GET" or "POST"
    QString address;     // as requested, before redirects
    int status = 0;      // the final HTTP status; 0 when no answer came
    qint64 bytes = 0;    // of the body received
    qint64 elapsedMs = 0;
    QString failure;     // why the transfer failed; empty when it did not
};

enum class PageError {
    None,
    Network,     // could not connect, connection reset, DNS failure ...
    HttpStatus,  // status 400 or more
    Timeout,
    TooLarge,    // body over the size limit
    TooComplex,  // nesting over the depth limit
    Cancelled,   // Stop() or a new Navigate() while loading
};

class PageEngine : public QObject {
    Q_OBJECT
public:
    explicit PageEngine(QObject* parent = nullptr);
    ~PageEngine() override;

    // Starts loading and returns at once. A load in progress is cancelled.
    // loadFinished() ends the load with `id`.
    void Navigate(const QString& address, quint64 id = 0);
    // Sends the form as a click on the submitter, an enabled submit button of
    // it, does, and returns at once; loadFinished() ends the load with `id`.
    // False, and nothing is sent, while a load runs, when the form is not of the
    // document on show, when the submitter is not such a button of it, or when
    // the form leads to nothing to load (no http or https action, a dialog).
    bool Submit(const HtmlForm& form, const HtmlElement& submitter, quint64 id = 0);
    // Cancels a load in progress; the load ends with PageError::Cancelled.
    void Stop();
    // Shows a fresh copy of a document this engine loaded before, at once and
    // without a request, as a page kept in memory is shown again: its forms
    // submit from here, within the same cookies, with their fields as the kept
    // document has them. False (and nothing changes) while a load runs, or when
    // the document is null or was loaded by another engine.
    bool ShowCopy(const HtmlDocument& kept);
    // Keeps the document on show as it was loaded, for ShowCopy later, and
    // shows a copy of it instead, so that filling in its fields leaves the
    // kept one as it is. Null while a load runs or when nothing is shown.
    HtmlDocument KeepDocument();

    bool Busy() const;      // true while loading
    int ReadyState() const; // 0 nothing loaded, 1 loading, 4 complete (also after a failure)
    HtmlDocument Document() const; // the current document; null while loading and after a failure

    PageError error() const;      // of the last finished load
    QString errorText() const;    // what failed and why, for the user; empty when none
    int httpStatus() const;       // of the last finished load, 0 when none
    // Seconds a 429 or 503 answer asked to wait (Retry-After); -1 when it did not.
    qint64 retryAfterSeconds() const;

    void setTimeoutMs(int ms);    // whole-load limit, default kPageTimeoutMs (CurlHandles.h)
    void setMaxBodyBytes(qint64 bytes); // default kMaxBodyBytes
    void setUserAgent(const QByteArray& agent); // empty: the program's own (UserAgent() in CurlHandles.h)

signals:
    void loadFinished(quint64 id); // after every load, successful or not, with the id it began with
    // After every request that ended (before its load's loadFinished).
    void requestEnded(const kestrine::PageRequestRecord& record);

private:
    void beginLoad(const QString& address, quint64 id);
    // Ends the load in progress from the event loop, with no transfer to wait for.
    void endSoon(HtmlDocument document, PageError error, QString errorText);
    void startTransfer(PageRequest request);
    void transferDone(TransferReply response);
    void finishLoad(HtmlDocument document, PageError error, QString errorText, int status);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kestrine

Q_DECLARE_METATYPE(kestrine::PageRequestRecord)
