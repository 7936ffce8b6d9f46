#pragma once

// A folder of country files as the harvest leaves it, with the towns they hold.

#include "harvest/rules/OutputTemplate.h"
#include "harvest/rules/TownRecord.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace kestrine::test {

struct ExpectedTown {
    QString country, region, town;
    double latitude, longitude, altitude;
};

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class ExportFolder : public ::testing::Test {
protected:
    // DE.txt in windows-1252 with decimal commas, FR.txt in UTF-8 with a line
    // that fits no template (line 3), JP.txt without a line end at its end;
    // beside them files that are no country files.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        WriteBytes(path("DE.txt"), "DE|Bayern|M\xfcnchen|48,137|11,575|519\r\n"
                                   "DE|Sachsen|Gro\xdf-Gaglow|51,7|14,3|-0,5\r\n");
        const TownRecord fr[] = {
            {QStringLiteral("FR"), {}, QStringLiteral("Île-de-France"), QStringLiteral("Paris, \"Ville\""), 48.8566, 2.3522, 35},
            {QStringLiteral("FR"), {}, QString(), QStringLiteral("Saint-Étienne"), 45.4333, 4.4, -12.5},
            {QStringLiteral("FR"), {}, QStringLiteral("Provence-Alpes-Côte d'Azur"),
             QStringLiteral("L'Haÿ \"Sud\", Est"), -43.123456789012, -179.5, -3},
        };
        QByteArray text = FormOutputLine(kDefaultFormat, fr[0], u'.').toUtf8() + "\r\n";
        text += FormOutputLine(kDefaultFormat, fr[1], u'.').toUtf8() + "\r\n";
        text += "FR|a line from elsewhere\r\n";
        text += FormOutputLine(kDefaultFormat, fr[2], u'.').toUtf8() + "\r\n";
        WriteBytes(path("FR.txt"), text);
        WriteBytes(path("JP.txt"), QStringLiteral("JP|東京都|東京|35.6895|139.69171|40").toUtf8());
        WriteBytes(path("FR.txt.bak"), "FR|old|Old|1|2|3\r\n");
        WriteBytes(path("Countries.txt"), "FR=France\r\n");
    }

    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
    QTemporaryDir out;
    // In the order of the dataset: files by name, lines in file order.
    const std::vector<ExpectedTown> towns{
        {QStringLiteral("DE"), QStringLiteral("Bayern"), QStringLiteral("München"), 48.137, 11.575, 519},
        {QStringLiteral("DE"), QStringLiteral("Sachsen"), QStringLiteral("Groß-Gaglow"), 51.7, 14.3, -0.5},
        {QStringLiteral("FR"), QStringLiteral("Île-de-France"), QStringLiteral("Paris, \"Ville\""), 48.8566, 2.3522, 35},
        {QStringLiteral("FR"), QString(), QStringLiteral("Saint-Étienne"), 45.4333, 4.4, -12.5},
        {QStringLiteral("FR"), QStringLiteral("Provence-Alpes-Côte d'Azur"), QStringLiteral("L'Haÿ \"Sud\", Est"),
         -43.123456789012, -179.5, -3},
        {QStringLiteral("JP"), QStringLiteral("東京都"), QStringLiteral("東京"), 35.6895, 139.69171, 40},
    };
};

} // namespace kestrine::test
