#pragma once

#include "settings/SystemInstall.h"

#include <QString>

namespace kestrine {

// The output folder used while none is stored, ending with "/": the program folder's data/
// subfolder when the program is no system install and data/ exists and takes files or can
// be made (a build tree, a portable copy); otherwise UserDataFolder() + "data/" (a system
// install, whoever runs it, or a program folder that takes no files). The check leaves
// nothing behind; the caller creates the chosen folder.
QString DefaultOutputFolder(const QString& programFolder, const QStringList& systemPrefixes = SystemPrefixes());

} // namespace kestrine
