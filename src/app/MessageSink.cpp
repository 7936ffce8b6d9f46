#include "app/MessageSink.h"

#include <QMessageBox>

namespace kestrine {

namespace {
MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}
QuestionSink& Questions()
{
    static QuestionSink sink;
    return sink;
}

QMessageBox::Icon BoxIcon(UserMessage::Icon icon)
{
    switch (icon) {
    case UserMessage::Icon::Warning: return QMessageBox::Warning;
    case UserMessage::Icon::Critical: return QMessageBox::Critical;
    case UserMessage::Icon::Information: break;
    }
    return QMessageBox::Information;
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
    QMessageBox box(BoxIcon(message.icon), message.title, message.text, QMessageBox::Ok, owner);
    box.exec();
}

void SetQuestionSink(QuestionSink sink)
{
    Questions() = std::move(sink);
}

bool AskQuestion(QWidget* owner, const UserMessage& question)
{
    if (Questions())
        return Questions()(question);
    QMessageBox box(BoxIcon(question.icon), question.title, question.text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace kestrine
