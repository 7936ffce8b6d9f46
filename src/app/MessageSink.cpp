#include "app/MessageSink.h"

#include <QMessageBox>

namespace kestrine {

namespace {
MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}
} // namespace

void SetMessageSink(MessageSink sink)
{
    Sink() = std::move(sink);
}

void ShowMessage(QWidget* owner, const UserMessage& message)
{
    if (Sink()) {
        Sink()(message);
        return;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    if (message.icon == UserMessage::Icon::Warning)
        icon = QMessageBox::Warning;
    else if (message.icon == UserMessage::Icon::Critical)
        icon = QMessageBox::Critical;
    QMessageBox box(icon, message.title, message.text, QMessageBox::Ok, owner);
    box.exec();
}

} // namespace kestrine
