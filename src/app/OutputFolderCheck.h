#pragma once

#include <QString>

namespace kestrine {

// Why the output folder cannot take the harvest's files, in the user's words
// with what to do; empty when it can (a folder that does not exist yet can,
// when the nearest existing part of its path is a writable folder).
QString OutputFolderProblem(const QString& folder);

// The same, found by trying: the missing folders are made and a file is
// written there, then all of it is removed again, so the check leaves the
// disk as it was. Catches what permissions alone do not tell (a read-only
// file system, /proc). Empty when the folder can take the files.
QString OutputFolderTryProblem(const QString& folder);

// The message for a folder that could not be made, naming it and the reason.
QString OutputFolderNotMadeText(const QString& folder, const QString& reason);

} // namespace kestrine
