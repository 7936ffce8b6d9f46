#pragma once

// Path procedures shared by the whole program. "/" is the separator; an absolute
// path's root "/" is its prefix.

#include <QString>

namespace kestrine {

// Folder of the running program, always ending with "/".
QString AppFolder();

// Cleans up a folder text that a person typed or picked: drops the first
// "[...]" part (first "[" up to the first "]" after it), trims spaces (the space
// character only) and appends "/" unless the text already ends with one.
QString NormalizeFolder(const QString& folder);

// Creates the folder and every missing parent, parents first. Entries that exist
// (folders or files) are passed over; an existing path makes no further call.
// Throws AppError (number = errno, description = the system's text for it) for the
// first step that fails; folders made before it stay.
void MakeFolderTree(const QString& path);

} // namespace kestrine
