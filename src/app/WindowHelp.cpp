/*
 * Scans the command line for a help or version option, prints the answer and reports whether it
 * did, so that the caller can end before building a window. The help text is put together only
 * when asked for, with the built-in defaults filled in from the same constants the program uses.
 */
#include "app/WindowHelp.h"

#include "KestrineConfig.h"
#include "harvest/run/HarvestMode.h"
#include "harvest/rules/OutputTemplate.h"

#include <QString>

#include <cstdio>
#include <cstring>

namespace kestrine {

namespace {

QString HelpText()
{
    // The first arg call fills %1 and %2 in one pass, so the site address cannot land in a marker
    // inside the template. The second fills the lowest-numbered marker still left, which is %3 as
    // long as neither inserted text brings a numbered marker of its own. A new marker in the text
    // needs its value added in this order.
    return QStringLiteral(
               "Usage: kestrine [options]\n"
               "The Kestrine window: harvests the towns of the ticked countries from a town-lookup site's\n"
               "search form into one text file per country (<folder>/<CODE>.txt, one line per town formed\n"
               "by the template; an earlier file is kept as <CODE>.txt.bak), shows them in a list and on a\n"
               "map, and exports them to a GIS file.\n"
               "\n"
               "The harvest's choices are made on the Settings tab and kept in\n"
               "$XDG_CONFIG_HOME/Kestrine/registry.sqlite3 (else ~/.config/Kestrine/registry.sqlite3):\n"
               "the line template (default \"%1\"),\n"
               "the site address (default %2, the local site that kestrine-site serves),\n"
               "the least time between two requests (default 0 ms), the complete harvest (default off) with\n"
               "its connections (default %3), and the output folder. Until an output folder is saved, it is\n"
               "data/ in the program folder when files can be written there (a build or a copy of the\n"
               "program folder, not below /usr or /opt), else $XDG_DATA_HOME/Kestrine/data (else\n"
               "~/.local/share/Kestrine/data). Refresh rewrites Countries.txt in the program folder; below\n"
               "/usr or /opt it writes $XDG_DATA_HOME/Kestrine/Countries.txt instead, which the window then\n"
               "reads first.\n"
               "\n"
               "Exit status: 0 when the window was closed. Without a display (DISPLAY and WAYLAND_DISPLAY\n"
               "unset, no -platform) Qt cannot open the window and aborts the program (status 134 in a shell).\n"
               "\n"
               "Options:\n"
               "  -h, --help           Displays this help and exits.\n"
               "  -v, --version        Displays version information and exits.\n"
               "  -platform <name>     Qt platform plugin: xcb, wayland or offscreen (default:\n"
               "                       $QT_QPA_PLATFORM, else the desktop session's).\n"
               "  -style <name>        Qt widget style, e.g. Fusion (default: the desktop's).\n"
               "  -display <name>      X display to open (default: $DISPLAY).\n")
        .arg(kDefaultFormat, QStringLiteral(KESTRINE_DEFAULT_SITE_ADDRESS))
        .arg(kDefaultConnections);
}

bool Is(const char* argument, const char* shortName, const char* longName)
{
    // Only a whole, case-sensitive match counts, so joined short options such as "-hv" are not
    // recognised.
    return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0;
}

} // namespace

bool AnswerHelpOrVersion(int argc, char** argv)
{
    // Counting starts at 1 because argv[0] is the program's name. The first match wins: "-v -h"
    // prints the version and never reaches the help.
    for (int i = 1; i < argc; ++i) {
        if (Is(argv[i], "-h", "--help")) {
            // The text is converted to the locale's encoding for the terminal. The temporary byte
            // array lives until fputs returns, so its pointer stays valid for the call.
            std::fputs(HelpText().toLocal8Bit().constData(), stdout);
            return true;
        }
        if (Is(argv[i], "-v", "--version")) {
            std::printf("kestrine %d.%d.%d\n", KESTRINE_VERSION_MAJOR, KESTRINE_VERSION_MINOR, KESTRINE_VERSION_PATCH);
            return true;
        }
    }
    // Other arguments are passed over without a message and argv is left unchanged, so options
    // such as -platform are still there for Qt to read.
    return false;
}

} // namespace kestrine
