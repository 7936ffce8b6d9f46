#pragma once

#include <QApplication>

namespace kestrine {

// The application object. An error that no handler caught is shown in a message
// box naming what failed, and the program goes on.
class KestrineApplication : public QApplication {
public:
    KestrineApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kestrine
