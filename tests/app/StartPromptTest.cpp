// What Start does with a folder that holds unfinished harvests, is in use, or
// is not a folder at all: the user chooses, nothing is lost without an explicit
// choice, and every message speaks the user's words.
#include "WindowTestSupport.h"

#include "app/ContinuePrompt.h"
#include "app/frmMain.h"
#include "app/StatusPanels.h"
#include "countries/CountryListModel.h"
#include "harvest/files/HarvestFolderLock.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/schedule/CompleteScheduler.h"
#include "harvest/schedule/DefaultScheduler.h"
#include "harvest/files/FileTemplates.h"
#include "harvest/run/HarvestMode.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/rules/OutputTemplate.h"
#include "harvest/ScriptedSite.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QByteArray kPartLines = "DE|Bayern|Aach|47,8|8,8|400\r\nDE|Bayern|Aalen|48,8|10,1|430\r\n";

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A country (DE unless said) begun and stopped after two towns: its .part
// file and its journal entry, with the template and site its lines were made
// with when given.
void LeaveUnfinished(const QString& folder, const QString& code = QStringLiteral("DE"),
                     const QString& lineTemplate = {}, const QString& site = {})
{
    QDir().mkpath(folder);
    QFile part(folder + code + QStringLiteral(".txt.part"));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(kPartLines);
    part.close();
    // A state the default harvest can go on from.
    HarvestJournal(folder).put(JournalEntry{code, DefaultScheduler().saveState(), kPartLines.size(), 2,
                                            QStringLiteral("-"), true, lineTemplate, site});
}

void LeaveUnfinishedGermany(const QString& folder)
{
    LeaveUnfinished(folder);
}

QByteArray JournalBytes(const QString& folder)
{
    return ReadAll(folder + QStringLiteral(".kestrine-journal.0")) + ReadAll(folder + QStringLiteral(".kestrine-journal.1"));
}

// Answers every yes/no question with `answer`, and keeps what was asked.
struct QuestionRecorder {
    explicit QuestionRecorder(bool answer)
    {
        SetQuestionSink([this, answer](const UserMessage& question) {
            asked << question;
            return answer;
        });
    }
    ~QuestionRecorder() { SetQuestionSink({}); }
    QList<UserMessage> asked;
};

// The lines of a file that were not made with `lineTemplate` (a town's line
// of the scripted site, or of kPartLines).
QStringList LinesNotOf(const QString& path, const QString& lineTemplate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList others;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const bool csv = line.startsWith(u'"') && line.count(QStringLiteral("\",\"")) == 5;
        const bool bars = line.count(u'|') == 5;
        const bool tabs = line.count(u'\t') == 5;
        const bool fits = lineTemplate == kCsvFormat ? csv && !tabs : lineTemplate == kTabFormat ? tabs && !csv
                                                                                                 : bars && !csv && !tabs;
        if (!fits)
            others << line;
    }
    return others;
}

int RowOf(const frmMain& window, const QString& code)
{
    for (int row = 0; row < window.CountryList()->rowCount(); ++row)
        if (window.CountryList()->code(row) == code)
            return row;
    return -1;
}

// Shows the window, ticks `codes`, clicks Start and waits for the run (if any) to end.
bool StartTickedAndWait(frmMain& window, const QStringList& codes)
{
    window.ShowWindow();
    for (const QString& code : codes)
        window.CountryList()->setTicked(RowOf(window, code), true);
    window.cmdStart->click();
    return QTest::qWaitFor([&] { return !window.Run()->isRunning(); }, 60000);
}

QStringList Ticked(const frmMain& window)
{
    QStringList codes;
    for (int row = 0; row < window.CountryList()->rowCount(); ++row)
        if (window.CountryList()->isTicked(row))
            codes << window.CountryList()->code(row);
    return codes;
}

// Answers each choice with the button of that caption, and keeps what was asked.
struct ChoiceRecorder {
    explicit ChoiceRecorder(QString answer) : answer(std::move(answer))
    {
        SetChoiceSink([this](const UserMessage& question, const Choices& choices) {
            asked << question;
            offered << choices;
            return int(choices.buttons.indexOf(this->answer));
        });
    }
    ~ChoiceRecorder() { SetChoiceSink({}); }
    QString answer;
    QList<UserMessage> asked;
    QList<Choices> offered;
};

void ExpectUsersWords(const QList<UserMessage>& messages)
{
    for (const UserMessage& m : messages) {
        for (const char* internal : {"cmd", "operation of", "lvw", "txt", "Click", "journal"})
            QVERIFY2(!m.text.contains(QLatin1String(internal)), qPrintable(m.text));
    }
}

} // namespace

class StartPromptTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<IsolatedSettings> settings_;
    std::unique_ptr<MessageRecorder> messages_;
    QString folder_;

private slots:
    void init()
    {
        settings_ = std::make_unique<IsolatedSettings>();
        messages_ = std::make_unique<MessageRecorder>();
        static int n = 0;
        folder_ = dir_.path() + QStringLiteral("/out%1/").arg(++n);
        // Nothing answers there: a run that starts fails, it never harvests.
        Store(QStringLiteral("SiteAddress"), QStringLiteral("http://127.0.0.1:9"));
        Store(QStringLiteral("OutputFolder"), folder_);
    }
    void cleanup()
    {
        messages_.reset();
        settings_.reset();
    }

    void escapeOnTheRealPromptCancelsAndKeepsTheUnfinishedHarvest()
    {
        LeaveUnfinishedGermany(folder_);
        frmMain window;
        window.ShowWindow();
        window.CountryList()->setTicked(RowOf(window, QStringLiteral("DE")), true);
        QString asked;
        QStringList buttons;
        QTimer::singleShot(0, &window, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            asked = box->text();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        window.cmdStart->click();

        // Nothing ran, so nothing was lost (a run that had started would fail on
        // the dead site: waited for, so that what it did to the files shows).
        QTRY_VERIFY(!window.Run()->isRunning());
        QCOMPARE(ReadAll(folder_ + QStringLiteral("DE.txt.part")), kPartLines);
        QVERIFY(HarvestJournal(folder_).entry(QStringLiteral("DE")));
        QVERIFY(messages_->messages.isEmpty());
        QVERIFY2(asked.contains(QStringLiteral("Start Afresh")), qPrintable(asked));
        QCOMPARE(buttons.size(), 3);
    }

    void eachAnswerDoesWhatItSays_data()
    {
        QTest::addColumn<QStringList>("tickedBefore");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("tickedAfter");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("partKept");
        const QStringList all{"Continue", "Start Afresh", "Cancel"};
        QTest::newRow("cancel") << QStringList{"DE"} << "Cancel" << all << QStringList{"DE"} << false << true;
        QTest::newRow("afresh") << QStringList{"DE"} << "Start Afresh" << all << QStringList{"DE"} << true << false;
        QTest::newRow("continue") << QStringList{"DE"} << "Continue" << all << QStringList{"DE"} << true << true;
        // Nothing ticked: Continue goes on with the unfinished country, ticked for it.
        QTest::newRow("nothing ticked, continue")
            << QStringList{} << "Continue" << QStringList{"Continue", "Cancel"} << QStringList{"DE"} << true << true;
        QTest::newRow("another ticked, continue")
            << QStringList{"LI"} << "Continue" << all << QStringList{"DE", "LI"} << true << true;
        QTest::newRow("another ticked, afresh")
            << QStringList{"LI"} << "Start Afresh" << all << QStringList{"LI"} << true << true;
    }

    void eachAnswerDoesWhatItSays()
    {
        QFETCH(QStringList, tickedBefore);
        QFETCH(QString, answer);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, tickedAfter);
        QFETCH(bool, runs);
        QFETCH(bool, partKept);
        LeaveUnfinishedGermany(folder_);
        ChoiceRecorder choices(answer);
        frmMain window;
        window.ShowWindow();
        for (const QString& code : tickedBefore)
            window.CountryList()->setTicked(RowOf(window, code), true);
        // The run ends once its first country has begun, before any page: what
        // it did to the files is what the choice did.
        bool ran = false;
        connect(window.Run(), &HarvestRun::countryChanged, &window, [&](const QString& code) {
            if (code != QLatin1String("-") && !ran) {
                ran = true;
                QTimer::singleShot(0, window.Run(), &HarvestRun::StopNow);
            }
        });

        window.cmdStart->click();
        QTRY_VERIFY(!window.Run()->isRunning());

        // What the answer did first, then how the question was put.
        QCOMPARE(ran, runs);
        QCOMPARE(ReadAll(folder_ + QStringLiteral("DE.txt.part")) == kPartLines, partKept);
        QCOMPARE(Ticked(window), tickedAfter);
        QCOMPARE(choices.offered.size(), 1);
        QCOMPARE(choices.offered[0].buttons, buttons);
        QCOMPARE(choices.offered[0].buttons.value(choices.offered[0].cancelIndex), QStringLiteral("Cancel"));
        const QString& text = choices.asked[0].text;
        QVERIFY2(text.contains(QStringLiteral("Germany (DE): 2 towns kept, next search \u201C-\u201D")), qPrintable(text));
        if (tickedBefore.contains(QStringLiteral("DE")))
            QVERIFY2(text.contains(QStringLiteral("discards the towns kept for DE")), qPrintable(text));
        ExpectUsersWords(messages_->messages);
    }

    // Continue goes on with the template and site the unfinished country began
    // with, whatever the settings say, and tells the user so: its file holds
    // one kind of line, and its record names that template.
    void continueGoesOnWithTheTemplateAndSiteTheCountryBeganWith()
    {
        ScriptedSite site(OneTownEach);
        LeaveUnfinished(folder_, QStringLiteral("DE"), kDefaultFormat, site.address());
        Store(QStringLiteral("OutputFormat"), kCsvFormat);
        ChoiceRecorder choices(QStringLiteral("Continue"));
        frmMain window;
        QVERIFY(StartTickedAndWait(window, {QStringLiteral("DE")}));

        QCOMPARE(choices.asked.size(), 1);
        const QString& text = choices.asked[0].text;
        for (const QString& said : {QStringLiteral("continues with the template it began with, \"%1\" (not \"%2\")")
                                        .arg(kDefaultFormat, kCsvFormat),
                                    QStringLiteral("continues with the site it began with, \"%1\" (not \"%2\")")
                                        .arg(site.address(), QStringLiteral("http://127.0.0.1:9"))})
            QVERIFY2(text.contains(said), qPrintable(text));
        QVERIFY2(messages_->messages.isEmpty(), qPrintable(messages_->messages.value(0).text));
        const QString file = folder_ + QStringLiteral("DE.txt");
        QCOMPARE(ReadAll(file).count("\r\n"), 2 + 26); // the lines kept, then one town per seed
        QCOMPARE(LinesNotOf(file, kDefaultFormat), QStringList());
        QCOMPARE(CommittedTemplates(folder_).value(QStringLiteral("DE")), kDefaultFormat);
    }

    // Two unfinished countries that began with different templates or sites
    // cannot be continued by one run: the user is told the difference; No
    // changes nothing, Yes starts the ticked countries afresh with the
    // settings, each file of one kind of line.
    void aResumeThePolicyRefusesIsToldAndNothingIsMixed_data()
    {
        QTest::addColumn<QString>("liTemplate");
        QTest::addColumn<QString>("liSite");
        QTest::addColumn<QString>("difference");
        QTest::addColumn<bool>("afresh");
        for (const bool afresh : {false, true}) {
            const char* answer = afresh ? ", yes" : ", no";
            QTest::addRow("templates%s", answer) << kCsvFormat << QString() << "different templates" << afresh;
            QTest::addRow("sites%s", answer) << kDefaultFormat << "http://127.0.0.1:7" << "different sites" << afresh;
        }
    }

    void aResumeThePolicyRefusesIsToldAndNothingIsMixed()
    {
        QFETCH(QString, liTemplate);
        QFETCH(QString, liSite);
        QFETCH(QString, difference);
        QFETCH(bool, afresh);
        ScriptedSite site(OneTownEach);
        if (liSite.isEmpty())
            liSite = site.address();
        LeaveUnfinished(folder_, QStringLiteral("DE"), kDefaultFormat, site.address());
        LeaveUnfinished(folder_, QStringLiteral("LI"), liTemplate, liSite);
        Store(QStringLiteral("OutputFormat"), kTabFormat);
        Store(QStringLiteral("SiteAddress"), site.address());
        const QByteArray journal = JournalBytes(folder_);
        QuestionRecorder questions(afresh);
        ChoiceRecorder choices(QStringLiteral("Continue"));
        frmMain window;
        QVERIFY(StartTickedAndWait(window, {QStringLiteral("DE"), QStringLiteral("LI")}));

        QCOMPARE(questions.asked.size(), 1);
        const QString& text = questions.asked[0].text;
        for (const QString& said : {QStringLiteral("DE and LI began with %1").arg(difference), QStringLiteral("Continue them one at a time"),
                                    QStringLiteral("Start the ticked countries afresh?")})
            QVERIFY2(text.contains(said), qPrintable(text));
        QVERIFY(choices.asked.isEmpty()); // nothing is continued past the refusal
        QVERIFY2(messages_->messages.isEmpty(), qPrintable(messages_->messages.value(0).text));
        for (const QString& code : {QStringLiteral("DE"), QStringLiteral("LI")}) {
            const QString file = folder_ + code + QStringLiteral(".txt");
            if (afresh) {
                QCOMPARE(LinesNotOf(file, kTabFormat), QStringList());
                QCOMPARE(CommittedTemplates(folder_).value(code), kTabFormat);
            } else {
                QCOMPARE(ReadAll(file + QStringLiteral(".part")), kPartLines);
                QVERIFY(!QFile::exists(file));
            }
        }
        if (!afresh)
            QCOMPARE(JournalBytes(folder_), journal);
    }

    // A country begun by the other harvest mode cannot be continued by this
    // one: the user hears it before choosing, not from a run that fails there.
    void aCountryBegunByTheOtherHarvestModeIsToldBeforeAnythingIsAsked_data()
    {
        QTest::addColumn<bool>("begunComplete");
        QTest::addColumn<bool>("afresh");
        QTest::addRow("begun by the complete harvest, default chosen, no") << true << false;
        QTest::addRow("begun by the default harvest, complete chosen, yes") << false << true;
    }

    void aCountryBegunByTheOtherHarvestModeIsToldBeforeAnythingIsAsked()
    {
        QFETCH(bool, begunComplete);
        QFETCH(bool, afresh);
        ScriptedSite site(OneTownEach);
        LeaveUnfinished(folder_, QStringLiteral("DE"), kDefaultFormat, site.address());
        if (begunComplete)
            HarvestJournal(folder_).put(JournalEntry{QStringLiteral("DE"), CompleteScheduler().saveState(),
                                                     kPartLines.size(), 2, QStringLiteral("*"), true, kDefaultFormat,
                                                     site.address()});
        Store(QStringLiteral("OutputFormat"), kDefaultFormat);
        Store(QStringLiteral("SiteAddress"), site.address());
        Store(kHarvestModeSetting, HarvestModeText(begunComplete ? HarvestMode::Default : HarvestMode::Complete));
        const QByteArray journal = JournalBytes(folder_);
        QuestionRecorder questions(afresh);
        ChoiceRecorder choices(QStringLiteral("Continue"));
        frmMain window;
        QVERIFY(StartTickedAndWait(window, {QStringLiteral("DE")}));

        QVERIFY(choices.asked.isEmpty()); // no Continue offered that the run would refuse
        QCOMPARE(questions.asked.size(), 1);
        const QString& text = questions.asked[0].text;
        const QString begun = begunComplete ? QStringLiteral("complete harvest") : QStringLiteral("default harvest");
        for (const QString& said : {QStringLiteral("Cannot continue the harvest of DE: it was begun by the %1").arg(begun),
                                    QStringLiteral("Start the ticked countries afresh?")})
            QVERIFY2(text.contains(said), qPrintable(text));
        const QString file = folder_ + QStringLiteral("DE.txt");
        if (afresh) {
            QVERIFY2(messages_->messages.isEmpty(), qPrintable(messages_->messages.value(0).text));
            QCOMPARE(LinesNotOf(file, kDefaultFormat), QStringList());
            QVERIFY(!ReadAll(file).contains("Aalen"));
        } else {
            QCOMPARE(ReadAll(file + QStringLiteral(".part")), kPartLines);
            QVERIFY(!QFile::exists(file));
            QCOMPARE(JournalBytes(folder_), journal);
        }
    }

    void aFolderInUseIsToldBeforeAnythingIsAsked()
    {
        LeaveUnfinishedGermany(folder_);
        ChoiceRecorder choices(QStringLiteral("Continue"));
        const HarvestFolderLock otherHarvest(folder_);
        frmMain window;
        window.ShowWindow();
        window.cmdStart->click();

        QVERIFY(choices.asked.isEmpty());
        QVERIFY(!window.Run()->isRunning());
        QCOMPARE(messages_->messages.size(), 1);
        QVERIFY2(messages_->messages[0].text.contains(QStringLiteral("in use by another harvest")),
                 qPrintable(messages_->messages[0].text));
        QCOMPARE(ReadAll(folder_ + QStringLiteral("DE.txt.part")), kPartLines);
    }

    void aFileWhereTheFolderShouldBeIsToldAtStartUpAndAtStart()
    {
        const QString file = dir_.path() + QStringLiteral("/data");
        QFile blocker(file);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Store(QStringLiteral("OutputFolder"), file + u'/');
        frmMain window;
        window.ShowWindow();
        QCOMPARE(messages_->messages.size(), 1);
        QVERIFY2(messages_->messages[0].text.contains(QStringLiteral("is a file, not a folder")),
                 qPrintable(messages_->messages[0].text));

        window.CountryList()->setTicked(RowOf(window, QStringLiteral("LI")), true);
        window.cmdStart->click();
        QVERIFY(!window.Run()->isRunning());
        QCOMPARE(messages_->messages.size(), 2);
        const QString& atStart = messages_->messages[1].text;
        QVERIFY2(atStart.contains(QStringLiteral("is a file, not a folder")), qPrintable(atStart));
        QVERIFY2(atStart.contains(QStringLiteral("choose another output folder on the Settings tab")), qPrintable(atStart));
        ExpectUsersWords(messages_->messages);
    }

    // The prompt names what each answer does to every ticked and every
    // unfinished country, and claims no search that it does not know of.
    void thePromptSaysWhatEachAnswerDoesToEveryCountry_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("nextQuery");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("a finished and an unfinished country ticked")
            << QStringList{"AD", "DE"} << QStringLiteral("lag*")
            << QStringList{"Germany (DE): 8,211 towns kept, next search \u201Clag*\u201D.",
                           "Continue: DE goes on from where it stopped; AD is harvested from the first search.",
                           "Start Afresh: AD and DE are harvested from the first search, which discards the towns "
                           "kept for DE."};
        QTest::newRow("another ticked")
            << QStringList{"LI"} << QStringLiteral("lag*")
            << QStringList{"Continue: DE goes on from where it stopped (DE will be ticked for it); LI is harvested "
                           "from the first search.",
                           "Start Afresh: LI is harvested from the first search; the unfinished harvest of DE stays "
                           "in the folder for later."};
        QTest::newRow("nothing ticked, next search not known")
            << QStringList{} << QString()
            << QStringList{"Germany (DE): 8,211 towns kept.\n",
                           "Continue: DE goes on from where it stopped (DE will be ticked for it).",
                           "nothing to start afresh"};
    }
    void thePromptSaysWhatEachAnswerDoesToEveryCountry()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QString, nextQuery);
        QFETCH(QStringList, said);
        JournalEntry germany = JournalEntry::Afresh(QStringLiteral("DE"));
        germany.towns = 8211;
        germany.partBytes = 1;
        germany.nextQuery = nextQuery;
        const ContinueQuestion question = BuildContinueQuestion(
            {germany}, ticked, [](const QString& code) { return code == QLatin1String("DE") ? QStringLiteral("Germany") : QString(); });
        for (const QString& part : said)
            QVERIFY2(question.message.text.contains(part), qPrintable(question.message.text));
        QVERIFY2(!question.message.text.contains(QStringLiteral("no search left")), qPrintable(question.message.text));
    }

    // A pasted template quoted in the prompt is cut to its first line, so the
    // box and its buttons stay on the screen.
    void aLongTemplateInThePromptIsCut()
    {
        const QString pasted = QString(5700, u'y') + QStringLiteral("%County%\nsecond line");
        LeaveUnfinished(folder_, QStringLiteral("DE"), pasted, QStringLiteral("http://127.0.0.1:9"));
        ChoiceRecorder choices(QStringLiteral("Cancel"));
        frmMain window;
        QVERIFY(StartTickedAndWait(window, {QStringLiteral("DE")}));
        QCOMPARE(choices.asked.size(), 1);
        const QString& text = choices.asked[0].text;
        QVERIFY2(text.size() < 1200, qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("y\u2026\"")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("second line")));
    }

    // Start names the folder it could not make, with the reason and what to do.
    void aFolderThatCannotBeMadeIsNamedAtStart()
    {
        Store(QStringLiteral("OutputFolder"), QStringLiteral("/proc/kestrine-out/"));
        frmMain window;
        QVERIFY(StartTickedAndWait(window, {QStringLiteral("LI")}));
        QCOMPARE(messages_->messages.size(), 2); // at start-up, then at Start
        const QString atStart = QString(messages_->messages[1].text).replace(QChar::Nbsp, u' ');
        for (const char* part : {"\"/proc/kestrine-out/\"", "No such file or directory", "Settings tab"})
            QVERIFY2(atStart.contains(QLatin1String(part)), qPrintable(atStart));
        ExpectUsersWords(messages_->messages);
    }

    // With nothing ticked the run still runs and ends; the window says why
    // nothing happened.
    void startWithNothingTickedSaysSo()
    {
        frmMain window;
        bool ran = false;
        connect(window.Run(), &HarvestRun::phaseChanged, &window, [&](RunPhase phase) {
            ran = ran || phase == RunPhase::Running;
        });
        QVERIFY(StartTickedAndWait(window, {}));
        QVERIFY(ran);
        QCOMPARE(window.StatusBar->panelText(1), QStringLiteral("Status: Ready"));
        QCOMPARE(messages_->messages.size(), 1);
        QVERIFY2(messages_->messages[0].text.startsWith(QStringLiteral("No country is ticked")),
                 qPrintable(messages_->messages[0].text));
        QVERIFY(QFileInfo(folder_).isDir());
    }
};

QTEST_MAIN(StartPromptTest)
#include "StartPromptTest.moc"
