// An error that no handler catches is shown in the user's words, and the program goes on.
#include "WindowTestSupport.h"

#include "app/KestrineApplication.h"
#include "platform/core/AppError.h"

#include <QPushButton>

using namespace kestrine;
using namespace kestrine::test;

class UncaughtErrorTest : public QObject {
    Q_OBJECT

private slots:
    void errorFromAClickHandlerIsShownAndTheProgramGoesOn()
    {
        MessageRecorder messages;
        QPushButton button(QStringLiteral("Go"));
        button.setObjectName(QStringLiteral("cmdGo"));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, [&] {
            ++clicks;
            throw AppError(5, QStringLiteral("kestrine"), QStringLiteral("the disk is full"));
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);

        QCOMPARE(clicks, 2);
        QCOMPARE(messages.messages.size(), 2);
        // The user knows the button by its caption, never by its name in the code.
        QVERIFY(messages.messages[0].text.contains(QStringLiteral("\u201CGo\u201D")));
        QVERIFY(!messages.messages[0].text.contains(QStringLiteral("cmdGo")));
        QVERIFY(!messages.messages[0].text.contains(QStringLiteral("operation of")));
        QVERIFY(messages.messages[0].text.contains(QStringLiteral("the disk is full")));
        QCOMPARE(messages.messages[0].icon, UserMessage::Icon::Critical);
    }
};

int main(int argc, char** argv)
{
    KestrineApplication app(argc, argv);
    UncaughtErrorTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "UncaughtErrorTest.moc"
