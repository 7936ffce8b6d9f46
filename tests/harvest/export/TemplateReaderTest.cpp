// Reading output lines back: every line the harvest writes reads back as the
// town it was formed from, whatever the template and decimal separator.

#include "harvest/rules/OutputTemplate.h"
#include "harvest/export/TemplateReader.h"
#include "platform/core/AppError.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Each row strains a different part of writing and reading. Paris and 12 Mile hold commas and
// quotes, which a comma-separated line has to protect. Saint-Étienne has an empty region and a
// negative altitude. Bar | Town has the bar character inside its name, -0.000123 is close to zero,
// and -179.999999999999 lies just inside the longitude limit with twelve decimals. The Japanese
// row is wholly outside Latin letters.
const TownRecord kTowns[] = {
    {QStringLiteral("FR"), {}, QStringLiteral("Île-de-France"), QStringLiteral("Paris, \"Ville\""), 48.8566, 2.3522, 35},
    {QStringLiteral("FR"), {}, QString(), QStringLiteral("Saint-Étienne"), 45.4333, 4.4, -12.5},
    {QStringLiteral("US"), {}, QStringLiteral("New York"), QStringLiteral("Bar | Town"), -0.000123, -179.999999999999, 0},
    {QStringLiteral("NZ"), {}, QStringLiteral("Wellington"), QStringLiteral("12 Mile, \"Creek\""), -41.2864603, 174.776236, 1234},
    {QStringLiteral("JP"), {}, QStringLiteral("東京都"), QStringLiteral("東京"), 35.6895, 139.69171, 40},
};

// Beyond the presets, the templates cover placeholders in another order with plain text around
// them, a line break inside one record, no country, region or altitude, and the same placeholder
// placed twice.
const QString kTemplates[] = {
    kDefaultFormat,
    kCsvFormat,
    kTabFormat,
    QStringLiteral("%County% (%Region%) at %Latitude%,%Longitude%; %Altitude% m"),
    QStringLiteral("%Country%: %County%\r\n  %Latitude% %Longitude% %Altitude%"),
    QStringLiteral("%County%|%Latitude%|%Longitude%"),
    QStringLiteral("%County%|%Latitude%|%Longitude%|%County%|%Latitude%"),
};

// The lines of one town as the export reads them: breaks as "\n".
QString AsRead(QString line)
{
    // The two-line template carries "\r\n" in its own text, so the formed line has to be brought
    // to "\n" before the reader sees it.
    return line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

TEST(TemplateReader, ReadsBackEveryLineItFormed)
{
    for (const QString& lineTemplate : kTemplates) {
        // One const reader serves both separators and all towns, so a result must not depend on
        // the lines read before it.
        const TemplateReader reader(lineTemplate);
        for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
            for (const TownRecord& town : kTowns) {
                const QString line = FormOutputLine(lineTemplate, town, separator);
                SCOPED_TRACE(line.toStdString());
                const auto result = reader.read(AsRead(line), separator);
                // Fatal on purpose: the next line dereferences the optional.
                ASSERT_TRUE(result.town) << result.problem.toStdString();
                const ReadTown& read = *result.town;
                // A field the template does not place must come back as absent. Country and
                // altitude then give nullopt, but region gives an empty string, so a missing
                // region and an empty one look alike to the caller.
                const bool hasCountry = lineTemplate.contains(QStringLiteral("%Country%"));
                const bool hasRegion = lineTemplate.contains(QStringLiteral("%Region%"));
                const bool hasAltitude = lineTemplate.contains(QStringLiteral("%Altitude%"));
                EXPECT_EQ(read.countryCode, hasCountry ? std::optional(town.countryCode) : std::nullopt);
                EXPECT_EQ(read.region, hasRegion ? town.region : QString());
                EXPECT_EQ(read.town, town.town);
                // The comparison is exact, not within a tolerance, so the written text has to
                // carry enough digits to give the same double again, even for -179.999999999999.
                EXPECT_EQ(read.latitude, town.latitude);
                EXPECT_EQ(read.longitude, town.longitude);
                EXPECT_EQ(read.altitude, hasAltitude ? std::optional(town.altitude) : std::nullopt);
            }
        }
    }
}

TEST(TemplateReader, PresetsReadEitherSeparatorWhateverTheLocale)
{
    for (const QString& lineTemplate : {kDefaultFormat, kCsvFormat, kTabFormat}) {
        const TemplateReader reader(lineTemplate);
        for (const TownRecord& town : kTowns) {
            // The reader is told the opposite of what was written: 48.8566 is read with a comma
            // preferred, and 48,8566 with a point. The separator passed in is therefore a
            // preference for these presets, and the other one must still be accepted.
            for (const auto& [written, preferred] : {std::pair{u'.', u','}, std::pair{u',', u'.'}}) {
                const QString line = FormOutputLine(lineTemplate, town, written);
                const auto result = reader.read(line, preferred);
                ASSERT_TRUE(result.town) << line.toStdString();
                EXPECT_EQ(result.town->latitude, town.latitude) << line.toStdString();
                EXPECT_EQ(result.town->longitude, town.longitude) << line.toStdString();
                EXPECT_EQ(result.town->altitude, town.altitude) << line.toStdString();
            }
        }
    }
}

TEST(TemplateReader, AmbiguousSeparatorFollowsTheLocale)
{
    // "A,1,5,2" is town "A" at 1.5/2 with a decimal comma, or town "A,1" at 5/2.
    const TemplateReader reader(QStringLiteral("%County%,%Latitude%,%Longitude%"));
    // With a decimal comma the text would also split as town A at 1 and 5,2. The expected latitude
    // of 1.5 fixes which split wins: the earlier number takes the comma.
    const auto comma = reader.read(QStringLiteral("A,1,5,2"), u',');
    const auto point = reader.read(QStringLiteral("A,1,5,2"), u'.');
    ASSERT_TRUE(comma.town && point.town);
    EXPECT_EQ(comma.town->town, QStringLiteral("A"));
    EXPECT_EQ(comma.town->latitude, 1.5);
    EXPECT_EQ(point.town->town, QStringLiteral("A,1"));
    EXPECT_EQ(point.town->latitude, 5);
}

TEST(TemplateReader, LinesThatDoNotFitSayWhy)
{
    const TemplateReader reader(kDefaultFormat);
    // The first six lines fail on their shape: a word for a number, a field too few, nothing at
    // all, text after the last field, two points in a number, mixed separators. The last two fit
    // the template and fail only on range, and their message repeats the number.
    const struct {
        const char* line;
        const char* problem;
    } cases[] = {
        {"FR|R|T|abc|2|3", "does not fit the template"},
        {"FR|R|T|1|2", "does not fit the template"},
        {"", "does not fit the template"},
        {"FR|R|T|1|2|3 m", "does not fit the template"},
        {"FR|R|T|1.5.2|2|3", "does not fit the template"},
        {"FR|R|T|1,5|2.5|3", "does not fit the template"}, // one line, one separator
        {"FR|R|T|95|2|3", "latitude 95 is outside -90 to 90"},
        {"FR|R|T|-45|180.5|3", "longitude 180.5 is outside -180 to 180"},
    };
    for (const auto& c : cases) {
        const auto result = reader.read(QString::fromUtf8(c.line), u'.');
        EXPECT_FALSE(result.town) << c.line;
        // The whole message is compared, so a change of wording in the reader has to be made here
        // too.
        EXPECT_EQ(result.problem, QString::fromUtf8(c.problem)) << c.line;
    }
}

TEST(TemplateReader, TemplateMustPlaceTheTown)
{
    // The second template lacks the longitude. The third has both, but writes %latitude% in lower
    // case, which must not count as the placeholder.
    for (const char* lineTemplate : {"", "%Country%|%County%|%Latitude%", "%County%|%latitude%|%Longitude%"}) {
        try {
            // The constructor itself must throw. If it does not, the failure is recorded without
            // stopping the loop, so the remaining templates are still tried.
            TemplateReader reader{QString::fromUtf8(lineTemplate)};
            ADD_FAILURE() << "accepted " << lineTemplate;
        } catch (const AppError& error) {
            EXPECT_TRUE(error.description().contains(QStringLiteral("needs both %Latitude% and %Longitude%")))
                << error.description().toStdString();
        }
    }
}
