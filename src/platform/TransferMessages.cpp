/*
 * Turns the reply of a finished transfer into one message for the user, or an empty text when it
 * completed. The outcome picks the wording. A timeout is worded further by how far the exchange
 * got, and an HTTP error carries the server's own reason when there is one.
 */
#include "platform/TransferMessages.h"

#include <QList>

namespace kestrine {

namespace {

QString Seconds(int ms)
{
    // Whole seconds stay free of a decimal part: 30000 gives "30", 1500 gives "1.5".
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0);
}

QString ReasonOf(const QByteArray& statusLine)
{
    // "HTTP/1.1 500 Internal Server Error" -> "Internal Server Error"
    const QList<QByteArray> parts = statusLine.split(' ');
    // The 2 counts the spaces after the version and the code, so a reason of several words stays
    // whole. "HTTP/2 404" has only two parts and gives an empty text.
    return parts.size() > 2 ? QString::fromLatin1(statusLine.mid(parts[0].size() + parts[1].size() + 2)).trimmed()
                            : QString();
}

QString TimeoutText(const QString& address, const TransferReply& r)
{
    const QString seconds = Seconds(r.limits.timeoutMs);
    // The furthest stage is tested first: an answer implies a connection, so the other order would
    // hide this text.
    if (r.answered)
        return QStringLiteral("The site began to answer %1 but had not finished after %2 seconds (%3 bytes "
                              "received). Try again later, or check the site address.")
            .arg(address, seconds)
            .arg(r.body.size());
    if (r.connected)
        return QStringLiteral("The site accepted the connection for %1 but sent no answer within %2 seconds. "
                              "Try again later, or check the site address.")
            .arg(address, seconds);
    return QStringLiteral("The site did not answer %1 within %2 seconds. Check the site address and the network, "
                          "then try again.")
        .arg(address, seconds);
}

} // namespace

QString TransferFailureText(const QString& address, const TransferReply& r)
{
    switch (r.outcome) {
    case TransferOutcome::Completed:
        return QString();
    case TransferOutcome::HttpError: {
        const QString reason = ReasonOf(r.statusLine);
        // One arg() call with all three texts fills the places in a single pass, so a "%2" inside
        // the address is not taken for a place marker.
        return QStringLiteral("The site answered %1 with HTTP status %2%3. Check the site address, or try again "
                              "later if the site has trouble.")
            .arg(address, QString::number(r.status), reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
    }
    case TransferOutcome::TooLarge:
        // Four significant digits at most: 1572864 bytes read as "1.5".
        return QStringLiteral("The page %1 is larger than %2 MiB, so its download was stopped. Check the site address.")
            .arg(address, QString::number(double(r.limits.maxBodyBytes) / (1024 * 1024), 'g', 4));
    case TransferOutcome::Timeout:
        return TimeoutText(address, r);
    case TransferOutcome::Network:
        // Goes on to the return below the switch, the only text that quotes r.failure.
        break;
    }
    return QStringLiteral("Could not fetch %1: %2. Check the site address and the network connection, and that the "
                          "site is running.")
        .arg(address, r.failure);
}

} // namespace kestrine
