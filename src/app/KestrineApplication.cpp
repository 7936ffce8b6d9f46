/*
 * Catches exceptions that escape an event handler at the point where Qt hands events to their
 * receivers, and reports them so that the event loop goes on. notify catches, ReportUncaught words
 * the text, and ShowMessage delivers it, so such a report can be held back or redirected like
 * other messages.
 */
#include "app/KestrineApplication.h"

#include "app/MessageSink.h"
#include "platform/core/AppError.h"

#include <QAbstractButton>

namespace kestrine {

namespace {

void ReportUncaught(QObject* receiver, const QString& description)
{
    // The user knows a button by its caption, never by its name in the code.
    QString what = QStringLiteral("what was asked");
    // A button captioned "&Start" is named as “Start”; a receiver that is no button, or has no
    // caption, keeps the general words.
    if (const auto* button = qobject_cast<const QAbstractButton*>(receiver); button && !button->text().isEmpty())
        what = QStringLiteral("\u201C%1\u201D").arg(QString(button->text()).remove(u'&'));
    ShowMessage(nullptr, {QStringLiteral("Kestrine could not finish %1: %2\n"
                                         "The program goes on; remove the cause and try again.")
                              .arg(what, description),
                          QStringLiteral("Kestrine"), UserMessage::Icon::Critical});
}

} // namespace

KestrineApplication::KestrineApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kestrine"));
    setOrganizationName(QStringLiteral("Orvalis"));
    setDesktopFileName(QStringLiteral("kestrine"));
}

bool KestrineApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AppError& error) {
        ReportUncaught(receiver, error.description());
    } catch (const std::exception& error) {
        // what() gives plain bytes, read here in the local encoding. Exceptions of other types are
        // not caught and pass on.
        ReportUncaught(receiver, QString::fromLocal8Bit(error.what()));
    }
    // After an exception the event counts as not handled.
    return false;
}

} // namespace kestrine
