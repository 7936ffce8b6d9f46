#include "shell/mShell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kestrine {

namespace {

UrlOpener g_urlOpener = nullptr;
ProgramStarter g_programStarter = nullptr;

bool OpenWithDesktop(const QString& address)
{
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}

} // namespace

void SetUrlOpener(UrlOpener opener)
{
    g_urlOpener = opener;
}

void SetProgramStarter(ProgramStarter starter)
{
    g_programStarter = starter;
}

bool OpenDocument(const QString& file, const QString& verb, const QString& parameters,
                  const QString& workingFolder, int showMode)
{
    // The desktop opener knows one verb ("open") and takes no parameters or folder.
    Q_UNUSED(verb);
    Q_UNUSED(parameters);
    Q_UNUSED(workingFolder);
    Q_UNUSED(showMode);
    return (g_urlOpener ? g_urlOpener : OpenWithDesktop)(file);
}

void ShellRun(const QString& verb, const QString& file, const QStringList& parameters,
              const QString& workingFolder, int showMode)
{
    Q_UNUSED(verb);
    Q_UNUSED(showMode);
    // The result is not examined: the caller reports nothing.
    (g_programStarter ? g_programStarter : StartDetached)(file, parameters, workingFolder);
}

void OpenFolder(const QString& folderIn)
{
    // A folder that starts with "-" must not read as an option of the opener.
    const QString folder = folderIn.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + folderIn : folderIn;
    // xdg-open hands a folder to the user's file manager; gio does the same where
    // xdg-utils is missing. Neither is ever given a command line to parse.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty()) {
        ShellRun(QStringLiteral("Open"), xdgOpen, {folder}, QString(), SW_SHOWDEFAULT);
        return;
    }
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (!gio.isEmpty())
        ShellRun(QStringLiteral("Open"), gio, {QStringLiteral("open"), folder}, QString(), SW_SHOWDEFAULT);
}

} // namespace kestrine
