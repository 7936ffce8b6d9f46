/*
 * Gives the whole application a light look: the Fusion style with a palette built from one of
 * three colour sets. Setting the scheme number only stores it; Start() reads it, so a later change
 * shows after another Start().
 */
#include "platform/WindowsXPC.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace kestrine {

namespace {

// Scheme 1: blue; scheme 2: olive green; scheme 3: silver. Each is a window colour,
// a highlight colour and a button colour on the Fusion style.
struct Scheme {
    // SchemeColours fills these by position, so its braces must keep the order window, button,
    // highlight.
    QColor window;
    QColor button;
    QColor highlight;
};

Scheme SchemeColours(int scheme)
{
    switch (scheme) {
    case 1:
        return {QColor(236, 233, 216), QColor(244, 243, 238), QColor(49, 106, 197)};
    case 3:
        return {QColor(224, 223, 227), QColor(240, 240, 244), QColor(178, 180, 191)};
    case 2:
    // Any number other than 1 and 3, such as 0 or 7, gets the colours of scheme 2.
    default:
        return {QColor(236, 233, 216), QColor(245, 244, 234), QColor(147, 160, 112)};
    }
}

} // namespace

WindowsXPC::WindowsXPC(QObject* parent) : QObject(parent) {}

void WindowsXPC::Start()
{
    // create() gives null when there is no such style; the current style then stays and the
    // palette is still applied.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion); // the application takes ownership

    const Scheme s = SchemeColours(colorscheme_);
    // Starts from the palette in force, so roles not set below keep their colours.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, s.window);
    palette.setColor(QPalette::Button, s.button);
    palette.setColor(QPalette::Base, Qt::white);
    // 104 means 4 percent brighter: a brightness of 236 becomes about 245.
    palette.setColor(QPalette::AlternateBase, s.window.lighter(104));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, s.highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(161, 161, 146));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(161, 161, 146));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(161, 161, 146));
    QApplication::setPalette(palette);
    started_ = true;
}

} // namespace kestrine
