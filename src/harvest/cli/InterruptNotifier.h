#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrine {

// Turns SIGINT and SIGTERM into a Qt signal on the event loop's thread. After
// the first one the default action is back, so a second Ctrl-C ends the program.
class InterruptNotifier : public QObject {
    Q_OBJECT
public:
    explicit InterruptNotifier(QObject* parent = nullptr);
    ~InterruptNotifier() override;

signals:
    void interrupted();

private:
    void onReadable();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kestrine
