#pragma once

#include <QObject>

namespace kestrine {

// The visual-style engine: given a colour scheme and started once, it gives the
// application a consistent themed look (a Qt style and a palette).
class WindowsXPC : public QObject {
    Q_OBJECT
    Q_PROPERTY(int colorscheme READ colorscheme WRITE setColorscheme)
    Q_PROPERTY(bool common_dialog READ commonDialog WRITE setCommonDialog)
public:
    explicit WindowsXPC(QObject* parent = nullptr);

    int colorscheme() const { return colorscheme_; }
    void setColorscheme(int scheme) { colorscheme_ = scheme; }
    bool commonDialog() const { return commonDialog_; }
    void setCommonDialog(bool on) { commonDialog_ = on; }

    // Applies the style and the palette of the current colour scheme to the application.
    void Start();
    bool started() const { return started_; }

private:
    int colorscheme_ = 2;
    bool commonDialog_ = false;
    bool started_ = false;
};

} // namespace kestrine
