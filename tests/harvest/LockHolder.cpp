// Holds the harvest lock of the folder given as its argument until its
// standard input closes: the other process of the folder-lock tests.

#include "harvest/files/CountryOutput.h"
#include "harvest/files/HarvestFolderLock.h"
#include "platform/core/AppError.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrine_lock_holder FOLDER\n");
        return 2;
    }
    try {
        kestrine::HarvestFolderLock lock(QString::fromLocal8Bit(argv[1]));
        std::puts("locked");
        std::fflush(stdout);
        char buffer[64];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
    } catch (const kestrine::AppError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
