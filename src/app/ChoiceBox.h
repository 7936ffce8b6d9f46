#pragma once

#include <QComboBox>

namespace kestrine {

// A drop-down list that a screen reader names by what it chooses (its
// accessible name, or its buddy label's text) and whose value is the choice
// shown. Qt's own interface names a combo box by its current text on this
// platform, so "Country" would be read where "Colour by" is meant.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr);
};

} // namespace kestrine
