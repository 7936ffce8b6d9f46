#pragma once

#include <QChar>
#include <QString>

class QAbstractButton;
class QPushButton;

namespace kestrine {

// The letter of a button's Alt+letter key, kept on the button.
inline constexpr char kAccessKeyProperty[] = "kestrineAccessKey";

// The caption with its access key's letter marked for underlining ("&Start").
QString CaptionWithAccessKey(const QString& caption, QChar letter);
// Gives the button that caption, its key's letter underlined.
void ShowAccessKey(QPushButton* button, const QString& caption);
// A button's caption as the user reads it, without the marker.
QString Caption(const QAbstractButton* button);

} // namespace kestrine
