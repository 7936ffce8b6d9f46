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
    QMessageBox::Icon icon = QMessageBox::Information;
    if (message.icon == UserMessage::Icon::Warning)
        icon = QMessageBox::Warning;
    else if (message.icon == UserMessage::Icon::Critical)
        icon = QMessageBox::Critical;
    QMessageBox box(icon, message.title, message.text, QMessageBox::Ok, owner);
    box.exec();
}

} // namespace kestrine
