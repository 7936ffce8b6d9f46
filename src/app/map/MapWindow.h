#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace kestrine {

class MapState;
class MapTownSource;
class TownMap;

// The map in a window of its own, which the user can resize and maximise: the
// same towns as the Map tab, with room to look. Its place and size are kept
// in the settings (MapWindowGeometry).
class MapWindow : public QWidget {
    Q_OBJECT
public:
    MapWindow(MapTownSource* source, MapState* state, QWidget* owner);

    // Shows the window where it was last (or beside its owner), in front.
    void open();
    TownMap* map() const { return map_; }
    QComboBox* colourBox() const { return colour_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void keepGeometry();

    TownMap* map_;
    QComboBox* colour_;
    QLabel* source_;
    bool placed_ = false;
};

} // namespace kestrine
