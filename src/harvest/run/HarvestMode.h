#pragma once

// The harvest's mode and connection count as the settings store keeps them.

#include <QString>

namespace kestrine {

inline const QString kHarvestModeSetting = QStringLiteral("HarvestMode");
inline const QString kConnectionsSetting = QStringLiteral("Connections");

// Default: the seeds a* to z*, refined with a to z. Complete: every town
// once, with fewer searches (CompleteScheduler, TownSet).
enum class HarvestMode { Default, Complete };

inline constexpr int kDefaultConnections = 1;
inline constexpr int kMaxConnections = 8;

// "Default" or "Complete", the stored text.
QString HarvestModeText(HarvestMode mode);
// The stored text back; anything else (absent, damaged) is the default mode.
HarvestMode HarvestModeFromText(const QString& text);
// A stored connection count, kept within 1 to kMaxConnections; text that is
// not a whole number gives the default.
int ConnectionsFromText(const QString& text);

} // namespace kestrine
