#pragma once

// The frame the window suites share: before each test function a shown
// window on a settings store of its own, every message recorded; after it,
// the three gone in reverse order.

#include "app/WindowTestSupport.h"
#include "app/frmMain.h"

#include <QObject>

#include <memory>

namespace kestrine::test {

class WindowSuite : public QObject {
protected:
    void openWindow()
    {
        settings_ = std::make_unique<IsolatedSettings>();
        messages_ = std::make_unique<MessageRecorder>();
        window_ = std::make_unique<frmMain>();
        window_->ShowWindow();
    }
    void closeWindow()
    {
        window_.reset();
        messages_.reset();
        settings_.reset();
    }

    std::unique_ptr<IsolatedSettings> settings_;
    std::unique_ptr<MessageRecorder> messages_;
    std::unique_ptr<frmMain> window_;
};

} // namespace kestrine::test
