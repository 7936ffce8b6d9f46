#include "app/KestrineApplication.h"

#include "app/MessageSink.h"
#include "platform/core/AppError.h"

#include <QWidget>

namespace kestrine {

namespace {

void ReportUncaught(QObject* receiver, const QString& description)
{
    QString where = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
    if (receiver && !receiver->objectName().isEmpty())
        where = receiver->objectName();
    ShowMessage(nullptr, {QStringLiteral("Kestrine could not finish an operation of %1: %2\n"
                                         "The program goes on; try the operation again.")
                              .arg(where.isEmpty() ? QStringLiteral("the window") : where, description),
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
        ReportUncaught(receiver, QString::fromLocal8Bit(error.what()));
    }
    return false;
}

} // namespace kestrine
