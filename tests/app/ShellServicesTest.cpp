// Shell services: what reaches the desktop, and what the folder picker returns.
#include "shell/mBrowseForFolder.h"
#include "shell/mShell.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestrine;

namespace {

QStringList g_started;
bool RecordStart(const QString& program, const QStringList& arguments, const QString&)
{
    g_started = QStringList{program} + arguments;
    return true;
}

QString g_answer; // folder the fake picker confirms; "" cancels
QString g_selectedAtStart;
int FakePicker(QFileDialog& dialog)
{
    const QStringList selected = dialog.selectedFiles();
    g_selectedAtStart = selected.isEmpty() ? QString() : selected.first();
    if (g_answer.isEmpty())
        return QDialog::Rejected;
    dialog.setDirectory(g_answer);
    dialog.selectFile(g_answer);
    return QDialog::Accepted;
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
        QTest::newRow("looks like an option") << "--help" << "./--help";
        QTest::newRow("does not exist") << "/no/such/folder/" << "/no/such/folder/";
    }
    void openFolderPassesTheFolderAsOneArgument()
    {
        QFETCH(QString, folder);
        QFETCH(QString, argument);
        SetProgramStarter(RecordStart);
        g_started.clear();
        OpenFolder(folder);
        QVERIFY2(!g_started.isEmpty(), "neither xdg-open nor gio found");
        QCOMPARE(g_started.last(), argument);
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

        g_answer = QStringLiteral("/");
        QCOMPARE(BrowseForFolder(QStringLiteral("Select folder"), QString(), CSIDL_DRIVES, true, false, nullptr),
                 QStringLiteral("/"));

        g_answer.clear();
        QCOMPARE(BrowseForFolder(QStringLiteral("Select folder"), dir.path(), CSIDL_DRIVES, true, false, nullptr),
                 QString());
    }
};

QTEST_MAIN(ShellServicesTest)
#include "ShellServicesTest.moc"
