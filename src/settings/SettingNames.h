#pragma once

#include "KestrineConfig.h"

#include <QString>

namespace kestrine {

// Where the program keeps its settings: "Software\Orvalis\Kestrine\Settings" under
// HKEY_LOCAL_MACHINE, one text value per setting.
inline const QString kSettingsAppKey = QStringLiteral("Orvalis\\Kestrine");
inline const QString kSettingsSection = QStringLiteral("Settings");

inline const QString kMainLeft = QStringLiteral("MainLeft");
inline const QString kMainTop = QStringLiteral("MainTop");
inline const QString kMainWidth = QStringLiteral("MainWidth");
inline const QString kMainHeight = QStringLiteral("MainHeight");
inline const QString kOutputFormat = QStringLiteral("OutputFormat");
inline const QString kOutputFolder = QStringLiteral("OutputFolder");
inline const QString kSiteAddress = QStringLiteral("SiteAddress");
// The window's own additions beside the specified settings.
inline const QString kRequestInterval = QStringLiteral("RequestInterval");
inline const QString kMapColouring = QStringLiteral("MapColouring");
inline const QString kExportType = QStringLiteral("ExportType"); // extension of the last export

// Defaults the load sequence passes. The folder default needs the program's folder and
// is formed by the caller (AppFolder + "data", normalised).
inline constexpr qint16 kDefaultMainLeft = 1000;
inline constexpr qint16 kDefaultMainTop = 1000;
inline const QString kDefaultOutputFormat =
    QStringLiteral("%Country%|%Region%|%County%|%Latitude%|%Longitude%|%Altitude%");
inline const QString kDefaultSiteAddress = QStringLiteral(KESTRINE_DEFAULT_SITE_ADDRESS);

} // namespace kestrine
