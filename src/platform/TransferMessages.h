#pragma once

// The words for a download that failed, the same for a page load and for the
// country index: what failed, why, and what to do.

#include "platform/CurlTransfer.h"

#include <QString>

namespace kestrine {

// address: what the user knows the download by. Empty when the reply completed.
QString TransferFailureText(const QString& address, const TransferReply& reply);

} // namespace kestrine
