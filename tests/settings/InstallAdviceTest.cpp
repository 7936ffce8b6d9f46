// A missing dependency's advice: the checkout's script for a build, the package for an install.
#include "settings/InstallAdvice.h"
#include "settings/mGeneral.h"

#include <gtest/gtest.h>

using kestrine::InstallAdvice;

TEST(InstallAdvice, NamesThePackageForAnInstalledProgramAndTheScriptForABuild)
{
    for (const char* installed : {"/usr/lib/kestrine/", "/home/ann/.local/lib/kestrine/"}) {
        const QString advice = InstallAdvice(QStringLiteral("iso-codes"), QString::fromLatin1(installed));
        EXPECT_EQ(advice, QStringLiteral("install it with: sudo apt install iso-codes")) << installed;
    }
    // The tests run from the build folder, as the built programs do.
    const QString build = InstallAdvice(QStringLiteral("iso-codes"), kestrine::AppFolder());
    EXPECT_TRUE(build.startsWith(QStringLiteral("run scripts/install-deps in the Kestrine source folder")))
        << build.toStdString();
}
