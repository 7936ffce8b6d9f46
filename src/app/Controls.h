#pragma once

#include "app/LinkLabel.h"
#include "app/TabControl.h"
#include "app/Twips.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace kestrine {

// Creation helpers: each control gets its design name, caption and twips geometry.
template <typename Control, typename... Args>
Control* Place(QWidget* parent, const char* name, double left, double top, double width, double height,
               Args&&... args)
{
    auto* control = new Control(std::forward<Args>(args)..., parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(TwipsRect(left, top, width, height));
    return control;
}

inline QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& caption, double left, double top,
                                double width, double height)
{
    return Place<QPushButton>(parent, name, left, top, width, height, caption);
}

inline QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& caption, double left, double top,
                          double width, double height)
{
    return Place<QLabel>(parent, name, left, top, width, height, caption);
}

// Link look: bold, underlined, in the given dark blue.
inline LinkLabel* PlaceLink(QWidget* parent, const char* name, const QString& caption, double left, double top,
                            double width, double height, const QColor& colour)
{
    auto* link = Place<LinkLabel>(parent, name, left, top, width, height, caption);
    link->setTextFormat(Qt::PlainText);
    QFont font = link->font();
    font.setBold(true);
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, colour);
    link->setPalette(palette);
    return link;
}

// A tab's page: a frame with an etched border (a frame without caption), added
// to the tab control under its caption and placed in twips.
inline QFrame* PlaceTabFrame(TabControl* tabs, const char* name, const QString& caption, double left, double top,
                             double width, double height)
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setObjectName(QString::fromLatin1(name));
    tabs->addTab(caption, frame);
    frame->setGeometry(TwipsRect(left, top, width, height));
    return frame;
}

} // namespace kestrine
