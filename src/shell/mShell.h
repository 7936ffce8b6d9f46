#pragma once

#include <QString>
#include <QStringList>

namespace kestrine {

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWDEFAULT = 10;

// Opens a document or an address (http:, mailto:, a file) with the desktop's
// handler for it. Returns true when the desktop accepted the request.
bool OpenDocument(const QString& file, const QString& verb, const QString& parameters,
                  const QString& workingFolder, int showMode);

// Opens a folder in the desktop's file manager. Reports nothing, whatever happens.
void OpenFolder(const QString& folder);

// Starts a program detached with its arguments as a list; no shell ever parses them,
// so a folder with blanks, quotes or ";" is passed as one argument. Reports nothing.
void ShellRun(const QString& verb, const QString& file, const QStringList& parameters,
              const QString& workingFolder, int showMode);

// Test hooks: replace what actually reaches the desktop.
using UrlOpener = bool (*)(const QString& address);
using ProgramStarter = bool (*)(const QString& program, const QStringList& arguments,
                                const QString& workingFolder);
void SetUrlOpener(UrlOpener opener);         // nullptr restores the desktop's opener
void SetProgramStarter(ProgramStarter starter); // nullptr restores QProcess

} // namespace kestrine
