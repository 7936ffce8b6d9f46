#pragma once

// What a message tells the user to do about a missing file that Kestrine's dependencies
// bring: a build of the checkout gets it from the checkout's install script; an installed
// program from the Debian package that holds it.

#include <QString>

namespace kestrine {

// "run scripts/install-deps in the Kestrine source folder (<folder>)" for a program in the
// build folder (the programs, the tests), else "install it with: sudo apt install <packages>".
QString InstallAdvice(const QString& packages);
QString InstallAdvice(const QString& packages, const QString& programFolder);

} // namespace kestrine
