#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace kestrine {

// Every message box of the program goes through here, so that tests can answer
// them without a modal loop.
struct UserMessage {
    enum class Icon { Information, Warning, Critical, Question };
    QString text;
    QString title;
    Icon icon = Icon::Information;
    // A list that goes with the text (e.g. every line an export skipped): shown
    // in a box of its own under the text, which the user can save to a file.
    QString details = {};
};

using MessageSink = std::function<void(const UserMessage&)>;
// Answers a yes/no question in place of the user (tests).
using QuestionSink = std::function<bool(const UserMessage&)>;

// Shows a modal box with one OK button (or hands the message to the test sink).
void ShowMessage(QWidget* owner, const UserMessage& message);
// nullptr-equivalent (empty function) restores the modal box.
void SetMessageSink(MessageSink sink);

// While one lives, ShowMessage keeps the messages back; show() (or the end of its
// life) shows them in order. The load sequence holds its messages until the
// window's look is in place, so that they have the window's palette.
class HeldMessages {
public:
    HeldMessages();
    ~HeldMessages();
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;
    void show();
};

// Shows a modal box with Yes and No (Yes by default); true for Yes.
bool AskQuestion(QWidget* owner, const UserMessage& question);
void SetQuestionSink(QuestionSink sink);

// A question with buttons of its own words, in the order given. Escape and the
// box's close button answer cancelIndex; Enter answers defaultIndex. Returns
// the index of the button chosen.
struct Choices {
    QStringList buttons;
    int defaultIndex = 0;
    int cancelIndex = 0;
};
using ChoiceSink = std::function<int(const UserMessage&, const Choices&)>;
int AskChoice(QWidget* owner, const UserMessage& question, const Choices& choices);
void SetChoiceSink(ChoiceSink sink);

} // namespace kestrine
