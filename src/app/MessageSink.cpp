/*
 * Sends each message or question either to a function set beforehand or to a modal box.
 * ShowMessage tries the held list first, then the sink, then a box, which is the details dialog
 * when there is a list. Questions and choices are not held back, because their callers wait for
 * the answer. The shared state has no lock, and the boxes are widgets, so calls belong on the GUI
 * thread.
 */
#include "app/MessageSink.h"

#include "app/DetailsDialog.h"

#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace kestrine {

namespace {
// A static inside a function is built at first use, so it is ready even for a call made during
// static initialisation. It starts empty, which means modal boxes.
MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}

// The message is copied, but the owner is a bare pointer and must still be alive when the held
// messages are shown.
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

ChoiceSink& ChoiceAnswers()
{
    static ChoiceSink sink;
    return sink;
}

QMessageBox::Icon BoxIcon(UserMessage::Icon icon)
{
    switch (icon) {
    case UserMessage::Icon::Warning: return QMessageBox::Warning;
    case UserMessage::Icon::Critical: return QMessageBox::Critical;
    case UserMessage::Icon::Question: return QMessageBox::Question;
    case UserMessage::Icon::Information: break;
    }
    return QMessageBox::Information;
}
} // namespace

// A second object joins the list that is already there, so the first show() or destructor of
// either one releases the messages of both.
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
    // This must come before the loop: with the list still set, ShowMessage would append to the
    // vector being walked instead of showing anything.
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
    // The details dialog has no icon, so message.icon plays no part here.
    if (!message.details.isEmpty()) {
        DetailsDialog box(owner, message.title, message.text, message.details);
        box.exec();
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
    // Escape and the close button count as No.
    return box.exec() == QMessageBox::Yes;
}

void SetChoiceSink(ChoiceSink sink)
{
    ChoiceAnswers() = std::move(sink);
}

int AskChoice(QWidget* owner, const UserMessage& question, const Choices& choices)
{
    if (ChoiceAnswers())
        return ChoiceAnswers()(question, choices);
    QMessageBox box(BoxIcon(question.icon), question.title, question.text, QMessageBox::NoButton, owner);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < choices.buttons.size(); ++i) {
        // The cancel test comes first, so a button that is both cancel and default gets
        // RejectRole; it still becomes the default button below.
        const QMessageBox::ButtonRole role = i == choices.cancelIndex ? QMessageBox::RejectRole
            : i == choices.defaultIndex                              ? QMessageBox::AcceptRole
                                                                     : QMessageBox::ActionRole;
        buttons.append(box.addButton(choices.buttons[i], role));
    }
    // value() gives nullptr for an index outside the list, so such an index sets no escape button.
    if (QAbstractButton* cancel = buttons.value(choices.cancelIndex))
        box.setEscapeButton(cancel);
    if (auto* preferred = qobject_cast<QPushButton*>(buttons.value(choices.defaultIndex)))
        box.setDefaultButton(preferred);
    box.exec();
    // Escape and the close button give the escape button; anything else unknown cancels too.
    const int chosen = int(buttons.indexOf(box.clickedButton()));
    // With three buttons and cancelIndex 2, a click on the second gives 1; a box closed without a
    // known button gives -1, which becomes 2.
    return chosen < 0 ? choices.cancelIndex : chosen;
}

} // namespace kestrine
