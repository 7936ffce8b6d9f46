/*
 * Turns the harvest mode into its stored text and back, and reads a stored connection count,
 * ignoring surrounding spaces.
 */
#include "harvest/run/HarvestMode.h"

#include <algorithm>

namespace kestrine {
namespace {

const QString kDefaultText = QStringLiteral("Default");
const QString kCompleteText = QStringLiteral("Complete");

} // namespace

QString HarvestModeText(HarvestMode mode)
{
    return mode == HarvestMode::Complete ? kCompleteText : kDefaultText;
}

HarvestMode HarvestModeFromText(const QString& text)
{
    return text.trimmed().compare(kCompleteText, Qt::CaseInsensitive) == 0 ? HarvestMode::Complete
                                                                           : HarvestMode::Default;
}

int ConnectionsFromText(const QString& text)
{
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    // "12" gives 8 and "-3" gives 1, but a number too large for int fails to parse and gives the
    // default.
    return ok ? std::clamp(count, 1, kMaxConnections) : kDefaultConnections;
}

} // namespace kestrine
