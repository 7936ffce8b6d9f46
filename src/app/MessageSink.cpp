#include "app/MessageSink.h"

#include <QMessageBox>

#include <vector>

namespace kestrine {

namespace {
MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}

struct Held {
    QWidget* owner;
    UserMessage message;
};
// Held messages; nullptr while nothing is held back.
std::vector<Held>*& HeldList()
{
    static std::vector<Held>* held = nullptr;
    return held;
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

HeldMessages::HeldMessages()
{
    if (!HeldList())
        HeldList() = new std::vector<Held>;
}

HeldMessages::~HeldMessages()
{
    show();
}

void HeldMessages::show()
{
    std::vector<Held>* held = HeldList();
    if (!held)
        return;
    HeldList() = nullptr;
    for (const Held& h : *held)
        ShowMessage(h.owner, h.message);
    delete held;
}

void SetMessageSink(MessageSink sink)
{
    Sink() = std::move(sink);
}

void ShowMessage(QWidget* owner, const UserMessage& message)
{
    if (HeldList()) {
        HeldList()->push_back({owner, message});
        return;
    }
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
