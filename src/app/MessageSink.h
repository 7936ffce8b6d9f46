#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kestrine {

// Every message box of the program goes through here, so that tests can answer
// them without a modal loop.
struct UserMessage {
    enum class Icon { Information, Warning, Critical };
    QString text;
    QString title;
    Icon icon = Icon::Information;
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

} // namespace kestrine
