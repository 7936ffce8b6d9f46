/*
 * Checks how the bytes of a country file become a list and a name map, and how they get back to
 * disk. Parsing and decoding are tested in memory from tables of cases. The CountryFileOnDisk
 * tests go through real files, covering loads, failed reads and writes, and the choice between
 * packaged file and user copy. Each of them gets a temporary folder of its own, but the last also
 * changes an environment variable shared by the whole process and has to put it back.
 */
#include "countries/CountryFile.h"
#include "countries/LoadCountries.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CountryPrinting.h"

using namespace kestrine;

namespace {

// One text with both results expected from it: items holds the codes that have a name, names holds
// each code kept, with an empty name where the line gave none. The lines "AD=Andorra", "AE=" and
// "AF" thus make one item and three names.
struct FileCase {
    const char* title;
    const char* text;
    CountryEntryList items;
    CountryNameMap names;
};

// GoogleTest finds this overload through the type of its argument and prints the title of a
// failing case instead of the bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.title; }

class ParseCountryFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ParseCountryFileTest, GivesListItemsAndNames)
{
    const FileCase& c = GetParam();
    const CountryFileContents contents = ParseCountryFile(QString::fromUtf8(c.text));
    EXPECT_EQ(contents.items, c.items);
    EXPECT_EQ(contents.names, c.names);
}

// In the repeated-code case "FR=" claims FR with an empty name, so the later "FR=France" reaches
// neither the map nor the list. The non-ASCII case gives its input as the UTF-8 bytes C3 85 and
// expects the single character U+00C5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCountryFileTest,
    ::testing::Values(
        FileCase{"three lines: full, code and '=', code alone",
                 "AD=Andorra\r\nAE=\r\nAF\r\n",
                 {{"AD", "Andorra"}},
                 {{"AD", "Andorra"}, {"AE", ""}, {"AF", ""}}},
        FileCase{"two '=': the name ends at the second",
                 "BA=Bosnia=Herzegovina\r\n",
                 {{"BA", "Bosnia"}},
                 {{"BA", "Bosnia"}}},
        FileCase{"blanks around '=' stay in code and name",
                 "CH = Switzerland \r\n",
                 {{"CH ", " Switzerland "}},
                 {{"CH ", " Switzerland "}}},
        FileCase{"empty file", "", {}, {}},
        FileCase{"last line without CR LF",
                 "DE=Germany\r\nDK=Denmark",
                 {{"DE", "Germany"}, {"DK", "Denmark"}},
                 {{"DE", "Germany"}, {"DK", "Denmark"}}},
        FileCase{"empty code: empty line and a line starting with '='",
                 "\r\n=Nowhere\r\nEE=Estonia\r\n",
                 {{"EE", "Estonia"}},
                 {{"EE", "Estonia"}}},
        FileCase{"repeated code keeps its first line, also when that one has no name",
                 "FI=Finland\r\nFR=\r\nFI=Suomi\r\nFR=France\r\n",
                 {{"FI", "Finland"}},
                 {{"FI", "Finland"}, {"FR", ""}}},
        FileCase{"file order is list order; tab and non-ASCII kept",
                 "ZW=Zimbabwe\r\nAX=\xC3\x85land\tIslands\r\n",
                 {{"ZW", "Zimbabwe"}, {"AX", "\u00C5land\tIslands"}},
                 {{"ZW", "Zimbabwe"}, {"AX", "\u00C5land\tIslands"}}}));

class CountryFileOnDisk : public ::testing::Test {
protected:
    QString path(const char* name = "Countries.txt") const { return dir.filePath(name); }
    void write(const QByteArray& bytes, const char* name = "Countries.txt")
    {
        QFile f(path(name));
        // A failed ASSERT_TRUE leaves this helper but not the calling test, which runs on with the
        // failure recorded. The file closes when f goes out of scope, so its bytes are written out
        // before the caller reads them.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const char* name = "Countries.txt") const
    {
        QFile f(path(name));
        // The marker keeps a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QTemporaryDir dir;
};

TEST(DecodeCountryFile, LinesNotValidInTheLocalesSetReadAsWindows1252)
{
    // In Windows-1252 byte 80 is the euro sign, U+20AC, and 9F is U+0178; 81 has no character
    // there and is expected as U+0081. In ISO-8859-15 byte A4 is valid and already means the euro
    // sign, so that line needs no fallback. The literal is split before the "e" of
    // "Française"-like text because the compiler would read that letter as one more hex digit of
    // the escape.
    const struct {
        const char* charset;
        QByteArray bytes;
        const char16_t* text;
    } cases[] = {
        {"UTF-8", "AX=\xC3\x85land\r\n", u"AX=\u00C5land\r\n"},
        {"UTF-8", "AX=\xC5land\r\nCI=C\xF4te d'Ivoire\r\n", u"AX=\u00C5land\r\nCI=C\u00F4te d'Ivoire\r\n"},
        // Each line on its own: a legacy line does not spoil its valid neighbours.
        {"UTF-8", "FR=Fran\xC3\xA7" "e\r\nX\x80=\x81\x9F\r\n", u"FR=Fran\u00E7e\r\nX\u20AC=\u0081\u0178\r\n"},
        {"UTF-8", "AX=\xC5land", u"AX=\u00C5land"},
        {"ISO-8859-15", "EU=\xA4\r\n", u"EU=\u20AC\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeCountryFile(c.bytes, c.charset), QString::fromUtf16(c.text)) << c.bytes.toStdString();
}

TEST_F(CountryFileOnDisk, LoadCountriesFillsListAndMapWithTicksOff)
{
    write("AD=Andorra\r\nAE=\r\nAF=Afghanistan\r\n");
    CountryListModel list;
    list.replaceAll({{"XX", "Old", true}});
    // Ticks the old row through the model, since replaceAll drops the tick passed with an entry.
    list.selectAll();
    CountryNameMap names{{"XX", "Old"}};

    const CountryFileRead read = LoadCountries(path(), list, names);

    EXPECT_TRUE(read.loaded());
    EXPECT_TRUE(read.message.isEmpty());
    EXPECT_EQ(list.entries(), (CountryEntryList{{"AD", "Andorra"}, {"AF", "Afghanistan"}}));
    EXPECT_EQ(names, (CountryNameMap{{"AD", "Andorra"}, {"AE", ""}, {"AF", "Afghanistan"}}));
}

TEST_F(CountryFileOnDisk, MissingOrUnreadableFileGivesEmptyListAndOneMessage)
{
    CountryListModel list;
    list.replaceAll({{"XX", "Old"}});
    CountryNameMap names{{"XX", "Old"}};

    CountryFileRead read = LoadCountries(path(), list, names);
    EXPECT_EQ(read.status, CountryFileRead::Status::Missing);
    EXPECT_TRUE(read.message.contains(path()));
    EXPECT_TRUE(read.message.contains("Refresh"));
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(names.isEmpty());

    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Countries.txt"));
    // The first failed load emptied the map, so it is filled again to show that this failure
    // empties it too.
    names = {{"XX", "Old"}};
    read = LoadCountries(path(), list, names);
    EXPECT_EQ(read.status, CountryFileRead::Status::Unreadable);
    EXPECT_TRUE(read.message.contains(path()));
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(CountryFileOnDisk, WrittenFileReadsBack)
{
    const CountryEntryList entries{{"AD", "Andorra"}, {"BA", "Bosnia"}, {"AX", "\u00C5land"}};
    ASSERT_EQ(WriteCountryFile(path(), entries), std::nullopt);
    // Compares the raw bytes, because reading back alone would miss a wrong line ending or
    // encoding that the reader also accepts.
    EXPECT_EQ(read(), QByteArray("AD=Andorra\r\nBA=Bosnia\r\nAX=\xC3\x85land\r\n"));
    EXPECT_EQ(ReadCountryFile(path()).contents.items, entries);
}

TEST_F(CountryFileOnDisk, FailedWriteLeavesTheOldFile)
{
    write("AD=Andorra\r\n");
    write("", "blocker");
    // The folder of the target is a file: neither a temporary file nor the
    // target can be made there.
    const QString blocked = path("blocker") + "/Countries.txt";
    const std::optional<QString> failure = WriteCountryFile(blocked, {{"BE", "Belgium"}});
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(blocked));
    EXPECT_EQ(read(), QByteArray("AD=Andorra\r\n"));
}

// A system install never rewrites the packaged file: Refresh writes the user's own copy,
// which the start then prefers; a build tree keeps its one file beside the program.
TEST_F(CountryFileOnDisk, SystemInstallRefreshesAndReadsTheUsersOwnCopy)
{
    const QString program = path("usr/lib/kestrine") + "/";
    const QString userData = path("user-data");
    // qgetenv returns an empty array both for an unset and for an empty variable, so the
    // difference is kept here for the restore at the end.
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(userData));
    const QStringList system{path("usr")};
    const QString packaged = program + "Countries.txt";
    const QString own = userData + "/Kestrine/Countries.txt";

    EXPECT_EQ(RefreshCountryFilePath(program, system), own);
    // Neither file exists at this point: the packaged path is the answer because there is no own
    // copy, not because a packaged file was found.
    EXPECT_EQ(CountryFilePath(program, system), packaged) << "no refresh yet: the packaged file";
    ASSERT_EQ(WriteCountryFile(RefreshCountryFilePath(program, system), {{"LI", "Liechtenstein"}}), std::nullopt);
    EXPECT_EQ(CountryFilePath(program, system), own);
    EXPECT_FALSE(QFileInfo::exists(packaged));

    // Not below a system prefix (a build, a copy of the program folder): beside the program.
    EXPECT_EQ(RefreshCountryFilePath(program, {"/usr/", "/opt/"}), packaged);
    // The user's copy written above still exists, yet it is not chosen, because outside a system
    // prefix it plays no part.
    EXPECT_EQ(CountryFilePath(program, {"/usr/", "/opt/"}), packaged);
    if (hadData)
        qputenv("XDG_DATA_HOME", savedData);
    else
        qunsetenv("XDG_DATA_HOME");
}

} // namespace
