/*
 * Fetches the site's country index page, picks the countries out of its links and stores them in
 * the country file, the list model and the name map. GetWorldIndex starts the transfer and
 * returns; the finished signal hands the result to ApplyWorldIndex, which decodes and parses the
 * page, then replaces file, list and map in that order. The checks that can end a refresh early
 * come before the list and map are touched, so a failed refresh leaves both as they were.
 */
#include "countries/WorldIndex.h"

#include "countries/CountryFile.h"
#include "countries/EcmaPattern.h"
#include "platform/HttpTransfer.h"
#include "platform/PageCharset.h"

#include <QRegularExpression>
#include <QSet>

namespace kestrine {

QString CountryIndexAddress(const QString& siteAddress)
{
    QString base = siteAddress;
    // A loop, since an address may end in several slashes: "site//" still gives
    // "site/countries.aspx".
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/countries.aspx");
}

QString DecodeIndexPage(const QByteArray& body, const QByteArray& contentType)
{
    return DecodePage(body, DetectPageEncoding(body, contentType));
}

CountryEntryList CountriesFromIndexPage(const QString& page)
{
    static const QRegularExpression link =
        EcmaRegularExpression(CountryLinkPattern, {.ignoreCase = true, .multiline = true});
    CountryEntryList countries;
    QSet<QString> seen;
    for (const QRegularExpressionMatch& match : link.globalMatch(page)) {
        const QString code = match.captured(1);
        if (seen.contains(code))
            continue;
        seen.insert(code);
        QString name = match.captured(2);
        // A link with CountryID=NZ and the text New&nbsp;Zealand yields code NZ and name New
        // Zealand.
        name.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        countries.append({code, name, false});
    }
    return countries;
}

std::optional<QString> TransferStateText(int state)
{
    switch (TransferState(state)) {
    case TransferState::HostResolved: return QStringLiteral("Host Resolved");
    case TransferState::Connecting: return QStringLiteral("Connecting");
    case TransferState::Connected: return QStringLiteral("Connected");
    case TransferState::Requesting: return QStringLiteral("Requesting");
    case TransferState::RequestSent: return QStringLiteral("Request Sent");
    case TransferState::ReceivingResponse: return QStringLiteral("Receiving Response");
    case TransferState::ResponseReceived: return QStringLiteral("Response Received");
    case TransferState::Disconnecting: return QStringLiteral("Disconnecting");
    case TransferState::Disconnected: return QStringLiteral("Disconnected");
    case TransferState::Error: return QStringLiteral("Error");
    case TransferState::ResponseCompleted: return QStringLiteral("Response Completed");
    default: return std::nullopt;
    }
}

std::optional<QString> RefreshRefusal(bool harvestRunning, bool refreshRunning)
{
    // The harvest is tested first, so its message wins when both flags are true.
    if (harvestRunning)
        return QStringLiteral("The country list cannot be refreshed while a run is in progress. "
                              "Wait until the run has ended, or stop it, then press Refresh again.");
    if (refreshRunning)
        return QStringLiteral("The country list is already being refreshed. "
                              "Wait until that refresh has ended.");
    return std::nullopt;
}

void GetWorldIndex(HttpTransfer& Inet1, const QString& siteAddress, const QString& countryFilePath,
                   CountryListModel& lvwCountries, CountryNameMap& CountryNames,
                   std::function<void(const RefreshResult&)> done)
{
    if (Inet1.busy()) {
        // With (false, true) RefreshRefusal takes its second branch, so the dereference has a
        // value.
        const RefreshResult refused{RefreshResult::Outcome::FetchFailed, 0, *RefreshRefusal(false, true)};
        // Queued, so done runs from the event loop here too and not before this function has
        // returned.
        QMetaObject::invokeMethod(&Inet1, [done, refused] { done(refused); }, Qt::QueuedConnection);
        return;
    }
    // The handler must disconnect itself, but its connection is known only once connect has
    // returned. The shared pointer lets the handler see the value assigned afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&Inet1, &HttpTransfer::finished, &Inet1,
                                   [=, &lvwCountries, &CountryNames](const TransferResult& fetched) {
                                       // Makes the handler run once. Left connected, it would call
                                       // the old done again after the next transfer.
                                       QObject::disconnect(*connection);
                                       done(ApplyWorldIndex(fetched, countryFilePath, lvwCountries, CountryNames));
                                   });
    Inet1.get(CountryIndexAddress(siteAddress));
}

RefreshResult ApplyWorldIndex(const TransferResult& fetched, const QString& countryFilePath,
                              CountryListModel& lvwCountries, CountryNameMap& CountryNames)
{
    RefreshResult result;
    if (!fetched.ok()) {
        result.outcome = RefreshResult::Outcome::FetchFailed;
        result.message = QStringLiteral("The country list was not refreshed. %1").arg(fetched.reason);
        return result;
    }

    const CountryEntryList countries = CountriesFromIndexPage(DecodeIndexPage(fetched.body, fetched.contentType));
    // A page without a country link must not empty the list. failed() is false for this outcome,
    // and message stays empty.
    if (countries.isEmpty()) {
        result.outcome = RefreshResult::Outcome::NoCountries;
        return result;
    }

    // The file goes first, because its write can fail while list and map are still unchanged.
    if (std::optional<QString> failure = WriteCountryFile(countryFilePath, countries)) {
        result.outcome = RefreshResult::Outcome::WriteFailed;
        result.message = *failure;
        return result;
    }

    CountryNameMap names;
    for (const CountryEntry& country : countries)
        names.insert(country.code, country.name);
    lvwCountries.replaceAll(countries);
    CountryNames = names;
    result.countries = int(countries.size());
    return result;
}

} // namespace kestrine
