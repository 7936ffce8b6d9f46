#pragma once

// Refresh of the country list from the site's country index page.
//
// Window wiring (Refresh button):
//   if (auto refusal = RefreshRefusal(harvestRunning, Inet1.busy())) { message box; return; }
//   busy pointer on;
//   GetWorldIndex(Inet1, SiteAddress, CountryFilePath(), model, CountryNames, [](RefreshResult r) {
//       busy pointer off;
//       if (r.failed()) message box with r.message;
//       UpdateStatus("Ready");
//   });
// State handler: connect Inet1's StateChanged to
//   if (auto text = TransferStateText(State)) panel 1 = *text;

#include "countries/CountryEntry.h"
#include "countries/CountryListModel.h"
#include "platform/core/CountryTypes.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrine {

class HttpTransfer;
struct TransferResult;

// The country link pattern, ECMAScript syntax, used global, ignore case, multi-line.
inline const QString CountryLinkPattern = QStringLiteral(R"re(selecttown.asp\?CountryID=(..)\">(.*?)<\/a>)re");

// siteAddress (trailing "/" dropped) followed by "/countries.aspx".
QString CountryIndexAddress(const QString& siteAddress);

// The index page's text: decoded by its charset as the page engine decodes pages
// (the Content-Type header, a <meta> charset, UTF-8 when the bytes are valid
// UTF-8, else windows-1252), so that no character is lost.
QString DecodeIndexPage(const QByteArray& body, const QByteArray& contentType);

// Countries of an index page in page order: code = group 1 unchanged, name =
// group 2 with each "&nbsp;" made one blank (nothing else decoded; the name may be
// empty). A code the page lists again keeps its first link.
CountryEntryList CountriesFromIndexPage(const QString& page);

// Panel text for a transfer state; nothing for states that leave the panel as it is.
std::optional<QString> TransferStateText(int state);

// A refresh is refused while a harvest runs (it would replace the list the
// harvest walks) and while another refresh is waiting for the site.
std::optional<QString> RefreshRefusal(bool harvestRunning, bool refreshRunning);

struct RefreshResult {
    enum class Outcome {
        Replaced,     // file, list and map now hold the page's countries
        NoCountries,  // the page holds no country link: nothing changed
        FetchFailed,  // nothing changed; message says why
        WriteFailed,  // the country file could not be replaced: nothing changed
    };
    Outcome outcome = Outcome::Replaced;
    int countries = 0;  // countries now in the list when replaced
    QString message;    // for the user when failed()

    bool failed() const { return outcome == Outcome::FetchFailed || outcome == Outcome::WriteFailed; }
};

// Fetches the index page through Inet1 and, when it lists at least one country,
// writes the country file (complete or not at all) and only then replaces the
// list (every tick off) and the map. Returns at once; done gets the result from
// the event loop. List and map must outlive the fetch.
void GetWorldIndex(HttpTransfer& Inet1, const QString& siteAddress, const QString& countryFilePath,
                   CountryListModel& lvwCountries, CountryNameMap& CountryNames,
                   std::function<void(const RefreshResult&)> done);

// What a fetched index page does to the file, the list and the map.
RefreshResult ApplyWorldIndex(const TransferResult& fetched, const QString& countryFilePath,
                              CountryListModel& lvwCountries, CountryNameMap& CountryNames);

} // namespace kestrine
