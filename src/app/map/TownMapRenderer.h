#pragma once

#include "app/map/MapViewport.h"
#include "app/map/TownColours.h"

#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

namespace kestrine {

class TownPoints;
class WorldOutlines;

// Draws the map into an image, without any widget: sea, graticule and country
// outlines (kept in a cached image until the view changes), then the towns as
// dots written straight into the pixels, then the legend and any notice.
class TownMapRenderer {
public:
    // Coarse outlines serve the far views, detailed ones the near; either may be
    // missing (then the other serves all views; with neither, the graticule alone).
    void setOutlines(std::shared_ptr<const WorldOutlines> coarse, std::shared_ptr<const WorldOutlines> detailed);
    bool hasOutlines() const { return coarse_ || detailed_; }
    // A text shown over the map (e.g. why there are no outlines); "" for none.
    void setNotice(const QString& notice) { notice_ = notice; }
    const QString& notice() const { return notice_; }

    // Smooth draws the outlines antialiased; Quick does not (about half the cost),
    // for the frames of a drag or a zoom in progress.
    enum class Quality { Smooth, Quick };

    // Draws a whole frame of the viewport's size into frame (resized if needed).
    void render(QImage& frame, const MapViewport& view, const TownPoints& towns, TownColourCache& colours,
                Quality quality = Quality::Smooth);

    // The parts, for the benchmark.
    void drawBackground(QImage& image, const MapViewport& view, bool smooth) const;
    static void drawTowns(QImage& image, const MapViewport& view, const TownPoints& towns,
                          const std::vector<QRgb>& colours);
    // Dot edge in pixels at a scale: small dots for the world, larger ones near.
    static int DotSize(double scale);
    // Where the legend lies in a frame of that size (bottom left); empty without towns.
    static QRect LegendBox(const QSize& frame, const TownPoints& towns, TownColouring colouring,
                           const QFontMetrics& metrics);
    static QString LegendTitle(const TownPoints& towns, TownColouring colouring);
    static constexpr int kLegendPad = 6;

private:
    void drawOverlay(QImage& image, const TownPoints& towns, TownColouring colouring) const;
    const WorldOutlines* outlinesFor(double scale) const;

    std::shared_ptr<const WorldOutlines> coarse_, detailed_;
    QString notice_;
    QImage background_;
    MapViewport backgroundView_;
    bool backgroundValid_ = false;
    bool backgroundSmooth_ = false;
};

} // namespace kestrine
