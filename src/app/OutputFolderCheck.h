#pragma once

#include <QString>

namespace kestrine {

// Why the output folder cannot take the harvest's files, in the user's words
// with what to do; empty when it can (a folder that does not exist yet can,
// when the nearest existing part of its path is a writable folder).
QString OutputFolderProblem(const QString& folder);

} // namespace kestrine
