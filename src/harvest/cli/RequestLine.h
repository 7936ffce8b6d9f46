#pragma once

#include "platform/PageEngine.h"

#include <QString>

namespace kestrine {

// The --verbose line of one request: "GET ADDRESS STATUS BYTES bytes TIME ms",
// "-" for the status when no answer came, and why the transfer failed, if it did.
QString RequestLine(const PageRequestRecord& record);

} // namespace kestrine
