// Shell services: what reaches the desktop, and what the folder picker returns.
#include "shell/mBrowseForFolder.h"
#include "shell/mShell.h"

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestrine;

namespace {

// The program comes first and its arguments after it, so last() is the final argument of the
// latest recorded start.
QStringList g_started;
bool RecordStart(const QString& program, const QStringList& arguments, const QString&)
{
    g_started = QStringList{program} + arguments;
    return true;
}

QString g_answer; // folder the fake picker confirms; "" cancels
QString g_selectedAtStart;
// Stands in for the user at the folder dialog: no window is shown, and the return value plays the
// part of the dialog's result code.
int FakePicker(QFileDialog& dialog)
{
    // Read before setDirectory and selectFile below change the selection, so it holds what the
    // caller preselected.
    const QStringList selected = dialog.selectedFiles();
    g_selectedAtStart = selected.isEmpty() ? QString() : selected.first();
    if (g_answer.isEmpty())
        return QDialog::Rejected;
    dialog.setDirectory(g_answer);
    dialog.selectFile(g_answer);
    return QDialog::Accepted;
}

// Types the picker would show for two files that differ only in their contents.
QStringList g_types;
QString g_pngFile;
QString g_textFile;
// Asks the dialog's own icon provider, the one its file list would use, then cancels, since only
// the recorded types matter.
int TypesPicker(QFileDialog& dialog)
{
    const QAbstractFileIconProvider* icons = dialog.iconProvider();
    g_types = {icons->type(QFileInfo(g_pngFile)), icons->type(QFileInfo(g_textFile))};
    return QDialog::Rejected;
}

bool g_accept = false;
QString g_address;
bool FakeOpener(const QString& address)
{
    g_address = address;
    return g_accept;
}

} // namespace

class ShellServicesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        SetProgramStarter(nullptr);
        SetFolderDialogRunner(nullptr);
        SetUrlOpener(nullptr);
    }

    void openFolderPassesTheFolderAsOneArgument_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("argument");
        QTest::newRow("blanks, quotes, semicolon") << "/tmp/a b/\"q\";x/" << "/tmp/a b/\"q\";x/";
        // A leading dash would be read as an option; "./--help" names the same relative folder but
        // starts with a dot.
        QTest::newRow("looks like an option") << "--help" << "./--help";
        QTest::newRow("does not exist") << "/no/such/folder/" << "/no/such/folder/";
    }
    void openFolderPassesTheFolderAsOneArgument()
    {
        QFETCH(QString, folder);
        QFETCH(QString, argument);
        SetProgramStarter(RecordStart);
        // Without this, a row that starts nothing would pass the emptiness check on the previous
        // row's record.
        g_started.clear();
        OpenFolder(folder);
        QVERIFY2(!g_started.isEmpty(), "neither xdg-open nor gio found");
        QCOMPARE(g_started.last(), argument);
        // Elements are compared whole, so a path split at its blanks, or passed twice, fails here.
        QCOMPARE(g_started.count(argument), 1);
    }

    void openDocumentReportsWhetherTheDesktopAccepted()
    {
        SetUrlOpener(FakeOpener);
        g_accept = true;
        QVERIFY(OpenDocument(QStringLiteral("mailto:a@b.example"), QStringLiteral("Open"), {}, {}, SW_HIDE));
        QCOMPARE(g_address, QStringLiteral("mailto:a@b.example"));
        g_accept = false;
        QVERIFY(!OpenDocument(QStringLiteral("https://x.example/"), QStringLiteral("Open"), {}, {}, SW_HIDE));
    }

    void pickerPreselectsAndReturnsThePathWithoutTrailingSeparator()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("start here")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other")));
        SetFolderDialogRunner(FakePicker);

        g_answer = dir.filePath(QStringLiteral("other"));
        QCOMPARE(BrowseForFolder(QStringLiteral("Select folder"), dir.filePath(QStringLiteral("start here")),
                                 CSIDL_DRIVES, true, false, nullptr),
                 dir.filePath(QStringLiteral("other")));
        QCOMPARE(g_selectedAtStart, dir.filePath(QStringLiteral("start here")));

        // The root keeps its separator: stripping it would leave an empty string, the same result
        // as a cancelled dialog.
        g_answer = QStringLiteral("/");
        QCOMPARE(BrowseForFolder(QStringLiteral("Select folder"), QString(), CSIDL_DRIVES, true, false, nullptr),
                 QStringLiteral("/"));

        g_answer.clear();
        QCOMPARE(BrowseForFolder(QStringLiteral("Select folder"), dir.path(), CSIDL_DRIVES, true, false, nullptr),
                 QString());
    }

    void pickerNeverReadsFileContents()
    {
        QTemporaryDir dir;
        // Neither name has a suffix, so only the contents could tell the two files apart.
        g_pngFile = dir.filePath(QStringLiteral("picture"));
        g_textFile = dir.filePath(QStringLiteral("notes"));
        for (const auto& [path, bytes] : {std::pair{g_pngFile, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR")},
                                          std::pair{g_textFile, QByteArray("plain words\n")}}) {
            // The file closes at the end of each pass, so its bytes are written before the picker
            // runs.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        SetFolderDialogRunner(TypesPicker);
        BrowseForFolder(QStringLiteral("Select folder"), dir.path(), CSIDL_DRIVES, true, false, nullptr);
        // Guards the indexing below, as the list stays empty if the picker never ran.
        QCOMPARE(g_types.size(), 2);
        // Sniffing would tell a PNG image from text, by reading them; on /proc such a read
        // (kmsg) can wait for ever, and the closing picker waits for it.
        QCOMPARE(g_types[0], g_types[1]);
    }
};

QTEST_MAIN(ShellServicesTest)
#include "ShellServicesTest.moc"
