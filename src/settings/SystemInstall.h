#pragma once

// A program installed system-wide (below /usr or /opt: by a package, or by an install
// with such a prefix) must never write into its own folder, whoever runs it, root too:
// the files there belong to the package. What it would write beside itself goes to the
// user's data folder instead.

#include <QString>
#include <QStringList>

namespace kestrine {

// "/usr/" and "/opt/".
QStringList SystemPrefixes();

// Whether the program folder lies below one of the prefixes.
bool IsSystemInstall(const QString& programFolder, const QStringList& systemPrefixes = SystemPrefixes());

// <data>/Kestrine/, where <data> is $XDG_DATA_HOME when that is an absolute path, else
// $HOME/.local/share. Ends with "/"; nothing is created.
QString UserDataFolder();

} // namespace kestrine
