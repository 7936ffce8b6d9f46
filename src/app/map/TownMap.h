#pragma once

#include "app/map/MapState.h"
#include "app/map/MapTownSource.h"
#include "app/map/MapViewport.h"
#include "app/map/TownColours.h"
#include "app/map/TownMapRenderer.h"
#include "app/map/TownPoints.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace kestrine {



// The map of the harvested towns: shows the towns of its source (the output
// folder's files, the results list's rows arriving on top), pans by dragging,
// zooms with the wheel around the pointer and with + and -, and names the town
// under the pointer in a tooltip.
class TownMap : public QWidget {
    Q_OBJECT
public:
    explicit TownMap(QWidget* parent = nullptr);

    void setSource(MapTownSource* source);
    // The colouring and view shared with other maps (none: the map's own).
    void setState(MapState* state);
    MapTownSource* source() const { return source_; }
    // Where the country outlines are looked for (MapDataFolders() by default);
    // they are read when the map is first drawn.
    void setDataFolders(const QStringList& folders);

    void zoomIn();
    void zoomOut();
    void fitToTowns(); // the whole world when there are no towns
    void setColouring(TownColouring colouring);
    TownColouring colouring() const { return colours_.colouring(); }

    const MapViewport& viewport() const { return view_; }
    const TownPoints& towns() const { return towns_; }
    bool hasOutlines();
    QString notice();
    // The source's index of the town drawn under a widget position, or -1.
    int townAt(const QPoint& pos) const;
    // The frame as the widget shows it.
    QImage renderFrame();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addRows(int first, int last);
    void reloadRows();
    void ensureOutlines();
    void changeView(const MapViewport& view);
    void followState();

    QPointer<MapTownSource> source_;
    QPointer<MapState> state_;
    QHash<QString, quint32> countryIds_; // by name, in order of first appearance
    QStringList dataFolders_;
    bool outlinesTried_ = false;
    MapViewport view_;
    TownPoints towns_;
    TownColourCache colours_;
    TownMapRenderer renderer_;
    QImage frame_;
    QTimer repaintTimer_; // coalesces the repaints of a harvest's arriving rows
    QTimer settleTimer_;  // a moving view draws quick frames, then one smooth one
    bool moving_ = false;
    QPoint dragFrom_;
    bool dragging_ = false;
};

} // namespace kestrine
