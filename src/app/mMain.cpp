// Main: creates the one window and shows it; the program ends when it has closed.
#include "app/KestrineApplication.h"
#include "app/WindowHelp.h"
#include "app/frmMain.h"

int main(int argc, char** argv)
{
    if (kestrine::AnswerHelpOrVersion(argc, argv))
        return 0;
    kestrine::KestrineApplication app(argc, argv);
    kestrine::frmMain window;
    window.ShowWindow();
    return app.exec();
}
