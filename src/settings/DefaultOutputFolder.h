#pragma once

#include <QString>

namespace kestrine {

// The output folder used while none is stored, ending with "/": the program folder's data/
// subfolder when it exists and takes files or can be made (a build tree, a portable copy);
// otherwise, as for a system install, <data>/Kestrine/data/, where <data> is $XDG_DATA_HOME
// when that is an absolute path, else $HOME/.local/share. The check leaves nothing behind;
// the caller creates the chosen folder.
QString DefaultOutputFolder(const QString& programFolder);

} // namespace kestrine
