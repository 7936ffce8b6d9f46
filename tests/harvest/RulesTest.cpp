// The pure rules: number reading, number text, town cleaning, output lines,
// country codes as file names and the search page address.

#include "harvest/files/CountryFiles.h"
#include "harvest/rules/NumberRules.h"
#include "harvest/rules/OutputTemplate.h"
#include "harvest/run/RunState.h"
#include "harvest/fetch/SiteAddress.h"
#include "harvest/rules/TownCleaning.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

using namespace kestrine;

TEST(NumberReading, Cases)
{
    const struct {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"51.5", 51.5},
        {u"51,5", 51},           // only the period separates decimals
        {u"312 m", 312},         // a unit after the number is ignored
        {u"1 234.5", 1234.5},    // blanks between digits are ignored
        {u"\t-1\n2.25", -12.25}, // tabs and line feeds too
        {u"+7", 7},
        {u"x12", 0},             // a letter before the number
        {u"", 0},
        {u"-", 0},
        {u".5", 0.5},
        {u"-.25", -0.25},
        {u"1.2.3", 1.2},         // a second period ends the number
        {u"1e3", 1000},
        {u"2D-2", 0.02},         // D is an exponent letter as well
        {u"3E", 3},              // an exponent without digits is not read
        {u"4e+ 1", 40},
        {u"5 - 3", 5},           // a sign only counts at the start
        {u"\u00a012", 0},        // no-break space is not a blank
        {u"12\r5", 12},          // CR is not ignored
        {u"1E400", 1.7976931348623157e308},    // overflow: the largest finite number
        {u"-1E400", -1.7976931348623157e308},
        {u"1E-400", 0},                        // underflow
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ReadNumber(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(NumberReading, StaysWithPeriodUnderCommaLocale)
{
    // The C library's numeric locale must not leak into the reading rule.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE locale installed";
    EXPECT_DOUBLE_EQ(ReadNumber(QStringLiteral("51.5")), 51.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberText, Cases)
{
    const struct {
        double value;
        const char* period;
        const char* comma;
    } cases[] = {
        {51.5, "51.5", "51,5"},
        {-0.125, "-0.125", "-0,125"},
        {312, "312", "312"},
        {0, "0", "0"},
        {-0.0, "0", "0"},
        {100000, "100000", "100000"},
        {1234567.25, "1234567.25", "1234567,25"},       // no grouping
        {0.1 + 0.2, "0.3", "0,3"},                      // 15 significant digits
        {0.1 + 0.7, "0.8", "0,8"},
        {52.52437, "52.52437", "52,52437"},
        {4.9406564584124654e-324, "4.94065645841247E-324", "4,94065645841247E-324"}, // fewer digits kept
        {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
        {2.0 / 3.0 * 100, "66.6666666666667", "66,6666666666667"},
        {0.00001, "0.00001", "0,00001"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {1e15, "1E+15", "1E+15"},
        {1.7976931348623157e308, "1.79769313486232E+308", "1,79769313486232E+308"},
        {std::numeric_limits<double>::infinity(), "1.79769313486232E+308", "1,79769313486232E+308"},
        {-std::numeric_limits<double>::infinity(), "-1.79769313486232E+308", "-1,79769313486232E+308"},
        {std::numeric_limits<double>::quiet_NaN(), "0", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.value, u'.'), QString::fromLatin1(c.period)) << c.period;
        EXPECT_EQ(NumberText(c.value, u','), QString::fromLatin1(c.comma)) << c.comma;
    }
}

TEST(TownCleaning, Cases)
{
    const struct {
        const char16_t* cell;
        const char16_t* town;
    } cases[] = {
        {u"Berlin", u"Berlin"},
        {u"  Bad Ems ", u"Bad Ems"},
        {u"Neu\r\nstadt", u"Neustadt"},          // broken names join without a space
        {u"Neu\rstadt", u"Neustadt"},
        {u"Neu\nstadt", u"Neustadt"},
        {u"Old Town (alias for New Town)", u"Old Town"},
        {u"(alias for New Town)", u""},          // nothing before the parenthesis
        {u"alias for New Town", u""},
        {u"Xalias for Y", u""},                  // the character before goes too
        {u"Ab (Alias for C)", u"Ab (Alias for C)"}, // case-sensitive
        {u"\tTab\t", u"\tTab\t"},               // only spaces are trimmed
        {u"Ort (alias for Dorf) (alias for X)", u"Ort"},
        {u"\U0001F600alias for Y", u""},          // a character outside the BMP goes whole
        {u"Ab\U0001F600alias for Y", u"Ab"},
        {u"\U0001F600 (alias for Y)", u"\U0001F600"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanTown(QString::fromUtf16(c.cell)), QString::fromUtf16(c.town))
            << QString::fromUtf16(c.cell).toStdString();
}

namespace {
TownRecord Town(QString region, QString name)
{
    TownRecord t;
    t.countryCode = QStringLiteral("DE");
    t.countryName = QStringLiteral("Germany");
    t.region = std::move(region);
    t.town = std::move(name);
    t.latitude = 52.5;
    t.longitude = 13.25;
    t.altitude = 34;
    return t;
}
} // namespace

TEST(OutputLine, Templates)
{
    const TownRecord berlin = Town(QStringLiteral("Berlin"), QStringLiteral("Berlin, Mitte \"X\""));
    const struct {
        QString format;
        TownRecord town;
        QChar separator;
        QString line;
    } cases[] = {
        {kDefaultFormat, berlin, u'.', QStringLiteral("DE|Berlin|Berlin, Mitte \"X\"|52.5|13.25|34")},
        {kCsvFormat, berlin, u',', QStringLiteral("\"DE\",\"Berlin\",\"Berlin, Mitte \"X\"\",\"52,5\",\"13,25\",\"34\"")},
        {kTabFormat, berlin, u'.', QStringLiteral("DE\tBerlin\tBerlin, Mitte \"X\"\t52.5\t13.25\t34")},
        {kDefaultFormat, Town({}, QStringLiteral("Ort")), u'.', QStringLiteral("DE||Ort|52.5|13.25|34")},
        {QStringLiteral("fixed"), berlin, u'.', QStringLiteral("fixed")},
        {QString(), berlin, u'.', QString()},
        {QStringLiteral("%County%/%County% %country% %Foo% \\t"), berlin, u'.',
         QStringLiteral("Berlin, Mitte \"X\"/Berlin, Mitte \"X\" %country% %Foo% \\t")},
        {QStringLiteral("%Region%\r\n%County%"), berlin, u'.', QStringLiteral("Berlin\r\nBerlin, Mitte \"X\"")},
        // A value put in early is scanned by the later replacements, not by earlier ones.
        {QStringLiteral("%Region%"), Town(QStringLiteral("R %Altitude% %County%"), QStringLiteral("T")), u'.',
         QStringLiteral("R 34 T")},
        {QStringLiteral("%County%"), Town(QStringLiteral("R"), QStringLiteral("T %Region% %Latitude%")), u'.',
         QStringLiteral("T %Region% 52.5")},
        {QStringLiteral("%Region%"), Town(QStringLiteral("%Country%"), QStringLiteral("T")), u'.',
         QStringLiteral("%Country%")},
        // Template text that a replacement joins, or that lies across two placeholders, counts as one.
        {QStringLiteral("%Lat%Region%itude%"), Town({}, QStringLiteral("T")), u'.', QStringLiteral("52.5")},
        {QStringLiteral("%Region%Country%Latitude%"), berlin, u'.', QStringLiteral("%RegionDELatitude%")},
        {QStringLiteral("%Region%%County%|%Altitude%"), berlin, u'.',
         QStringLiteral("BerlinBerlin, Mitte \"X\"|34")},
        {QStringLiteral("100% %Altitude%%"), berlin, u'.', QStringLiteral("100% 34%")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormOutputLine(c.format, c.town, c.separator), c.line) << c.format.toStdString();
}

TEST(CountryCode, AsFileName)
{
    const struct {
        const char16_t* code;
        bool plain;
    } cases[] = {
        {u"DE", true},  {u"D E", true}, {u"", false},   {u".", false},  {u"..", false},
        {u"a/b", false}, {u"/", false}, {u"D\nE", false}, {u"D\x7f", false}, {u"...", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainFileNameCode(QString::fromUtf16(c.code)), c.plain) << QString::fromUtf16(c.code).toStdString();
}

TEST(SearchAddress, EncodesTheCode)
{
    EXPECT_EQ(SearchPageAddress(QStringLiteral("http://127.0.0.1:8642"), QStringLiteral("DE")),
              QStringLiteral("http://127.0.0.1:8642/selecttown.asp?CountryID=DE&loc=Unspecified"));
    EXPECT_EQ(SearchPageAddress(QStringLiteral("http://h/"), QStringLiteral("A&B=C #")),
              QStringLiteral("http://h/selecttown.asp?CountryID=A%26B%3DC%20%23&loc=Unspecified"));
}

TEST(RunFailureMessage, NamesTheKeptFileOnlyWhenThereIsOne)
{
    const struct {
        RunFailure failure;
        const char* message;
    } cases[] = {
        {{QStringLiteral("DE"), QStringLiteral("Germany"), QStringLiteral("ab*"), QStringLiteral("Disk full."),
          QStringLiteral("/out/DE.txt.part")},
         "The harvest stopped at country Germany (DE), query \"ab*\": Disk full.\nThe towns found so far are kept "
         "in \"/out/DE.txt.part\"; DE.txt and its backup are unchanged. Start the harvest again to continue it."},
        {{QStringLiteral("DE"), QStringLiteral("Germany"), QStringLiteral("a*"), QStringLiteral("No site."), {}},
         "The harvest stopped at country Germany (DE), query \"a*\": No site."},
        {{{}, {}, {}, QStringLiteral("No folder."), {}}, "The harvest could not start: No folder."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.failure.message(), QString::fromUtf8(c.message));
}
