#pragma once

// Test helpers: start a transfer or a refresh and handle events until it ends
// (at most a minute, so that a fault cannot hang the suite).

#include "countries/WorldIndex.h"
#include "platform/HttpTransfer.h"

#include <QEventLoop>
#include <QTimer>

namespace kestrine::test {

inline TransferResult GetAndWait(HttpTransfer& transfer, const QString& address)
{
    TransferResult result;
    result.outcome = TransferResult::Outcome::Cancelled;
    result.reason = QStringLiteral("<the test gave up waiting>");
    QEventLoop loop;
    const auto connection = QObject::connect(&transfer, &HttpTransfer::finished, &loop, [&](const TransferResult& r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    transfer.get(address);
    loop.exec();
    QObject::disconnect(connection);
    return result;
}

inline RefreshResult RefreshAndWait(HttpTransfer& transfer, const QString& site, const QString& file,
                                    CountryListModel& list, CountryNameMap& names)
{
    RefreshResult result{RefreshResult::Outcome::FetchFailed, 0, QStringLiteral("<the test gave up waiting>")};
    QEventLoop loop;
    GetWorldIndex(transfer, site, file, list, names, [&](const RefreshResult& r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

} // namespace kestrine::test
