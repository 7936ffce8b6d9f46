/*
 * Composes a frame from a background, one dot per town and a text overlay, in that order, since
 * each layer covers the one before. render keeps the background between calls and redraws it only
 * when the view, the size, the outlines or a demand for better quality requires it; towns that
 * arrive in an unchanged view cost a copy, the dots and the overlay. The background's 32-bit
 * format is carried over to the frame, and drawTowns depends on it. The legend's box is computed
 * apart from its drawing, so that a caller can keep the towns clear of it.
 */
#include "app/map/TownMapRenderer.h"

#include "app/map/CountText.h"
#include "app/map/TownPoints.h"
#include "app/map/WorldOutlines.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace kestrine {

namespace {

const QColor kOutsideWorld(0xe4, 0xe4, 0xe4);
const QColor kSea(0xcf, 0xe2, 0xf0);
const QColor kGraticule(0xb3, 0xcb, 0xdf);
const QColor kLand(0xf4, 0xf1, 0xe8);
const QColor kBorder(0x9c, 0x96, 0x88);
constexpr double kDetailFromScale = 6; // pixels per degree
constexpr double kGraticuleSpacing = 60; // pixels between lines, at least

// The steps run from coarse to fine and the last one that passes wins, so the result is the finest
// step with lines at least 60 pixels apart. At scale 10 a step of 10 gives 100 pixels and 5 only
// 50, so 10 is chosen. Below scale 2 none passes and 30 remains.
double GraticuleStep(double scale)
{
    const double steps[] = {30, 15, 10, 5, 2, 1, 0.5, 0.25, 0.1, 0.05, 0.02, 0.01};
    double chosen = steps[0];
    for (double step : steps)
        if (step * scale >= kGraticuleSpacing)
            chosen = step;
    return chosen;
}

} // namespace

void TownMapRenderer::setOutlines(std::shared_ptr<const WorldOutlines> coarse,
                                  std::shared_ptr<const WorldOutlines> detailed)
{
    coarse_ = std::move(coarse);
    detailed_ = std::move(detailed);
    // The cached background shows the former outlines, and an unchanged view alone would not cause
    // a redraw.
    backgroundValid_ = false;
}

const WorldOutlines* TownMapRenderer::outlinesFor(double scale) const
{
    if (scale >= kDetailFromScale)
        return detailed_ ? detailed_.get() : coarse_.get();
    return coarse_ ? coarse_.get() : detailed_.get();
}

int TownMapRenderer::DotSize(double scale)
{
    // The hit test in TownMap uses the same size, so the area that reacts to the pointer grows
    // with the dot.
    return scale < 6 ? 2 : scale < 60 ? 3 : 4;
}

void TownMapRenderer::drawBackground(QImage& image, const MapViewport& view, bool smooth) const
{
    // A new QImage has undefined pixels and the world may leave part of the frame empty, so
    // everything is filled first.
    image.fill(kOutsideWorld);
    QPainter painter(&image);
    const QTransform toView = view.planeToView();
    const QRectF world = WorldPlaneRect();
    const QRectF worldInView = toView.mapRect(world);
    painter.fillRect(worldInView, kSea);

    // Graticule: meridians and parallels at a round step, on the sea only.
    const QRectF visible = view.visiblePlaneRect().intersected(world);
    const double step = GraticuleStep(view.scale());
    painter.setPen(QPen(kGraticule, 0));
    // Starts at the first multiple of the step inside the visible part: with a left edge of -12.3
    // and a step of 5 that is -10. The lines thus stay fixed to the world while it is panned.
    for (double x = std::ceil(visible.left() / step) * step; x <= visible.right(); x += step) {
        const double vx = view.toView(QPointF(x, 0)).x();
        painter.drawLine(QPointF(vx, worldInView.top()), QPointF(vx, worldInView.bottom()));
    }
    for (double y = std::ceil(visible.top() / step) * step; y <= visible.bottom(); y += step) {
        const double vy = view.toView(QPointF(0, y)).y();
        painter.drawLine(QPointF(worldInView.left(), vy), QPointF(worldInView.right(), vy));
    }

    const WorldOutlines* outlines = outlinesFor(view.scale());
    if (!outlines)
        return;
    painter.setClipRect(worldInView); // outlines past the 180th meridian show on the other side
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    // From here on coordinates are plane units. The clip rectangle above is in view pixels and has
    // to be set before this.
    painter.setTransform(toView);
    painter.setBrush(kLand);
    QPen border(kBorder, 0); // cosmetic: one pixel at any zoom
    painter.setPen(border);
    // The bounds and the visible rectangle are both in plane units, so countries out of sight are
    // skipped before their paths are drawn.
    for (const CountryOutline& country : outlines->countries())
        if (country.bounds.intersects(visible))
            painter.drawPath(country.path);
}

void TownMapRenderer::drawTowns(QImage& image, const MapViewport& view, const TownPoints& towns,
                                const std::vector<QRgb>& colours)
{
    // Every town, every frame: one multiply-add per axis and a few pixel writes.
    const int width = image.width(), height = image.height();
    const int dot = DotSize(view.scale());
    const int lead = dot / 2;
    const float scale = float(view.scale());
    const QPointF origin = view.toView(QPointF(0, 0));
    // Shifting the origin by half a dot centres every dot without work in the loop: a dot of 3
    // covers one pixel on either side of its town's pixel.
    const float ox = float(origin.x()) - float(lead), oy = float(origin.y()) - float(lead);
    // The last position where a whole dot fits: at width 800 a dot of 3 may start at 797. Dots
    // that would cross an edge are left out entirely, which keeps the writes inside the image.
    const float maxX = float(width - dot), maxY = float(height - dot);
    const float* xs = towns.planeXs();
    const float* ys = towns.planeYs();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // Towns without a colour yet are not drawn, rather than read past the end of colours.
    const int n = std::min<int>(towns.size(), int(colours.size()));
    for (int i = 0; i < n; ++i) {
        const float fx = xs[i] * scale + ox;
        const float fy = ys[i] * scale + oy;
        // Written as a negation so that NaN fails as well. The test must precede the conversion to
        // int, which is undefined for NaN and for values out of range.
        if (!(fx >= 0 && fy >= 0 && fx <= maxX && fy <= maxY))
            continue;
        const int x = int(fx), y = int(fy);
        const QRgb colour = colours[size_t(i)];
        for (int dy = 0; dy < dot; ++dy) {
            // The stride counts bytes, so the row is found first and only then treated as pixels;
            // the image must have 32 bits per pixel.
            auto* line = reinterpret_cast<QRgb*>(bits + (y + dy) * stride) + x;
            for (int dx = 0; dx < dot; ++dx)
                line[dx] = colour;
        }
    }
}

QString TownMapRenderer::LegendTitle(const TownPoints& towns, TownColouring colouring)
{
    return QStringLiteral("%1 towns by %2")
        .arg(CountText(towns.size()),
             colouring == TownColouring::Country ? QStringLiteral("country") : QStringLiteral("altitude"));
}

QRect TownMapRenderer::LegendBox(const QSize& frame, const TownPoints& towns, TownColouring colouring,
                                 const QFontMetrics& metrics)
{
    if (towns.size() == 0)
        return {};
    const int line = metrics.height();
    const QList<LegendEntry> entries = Legend(colouring, towns);
    int textWidth = metrics.horizontalAdvance(LegendTitle(towns, colouring));
    // Labels are indented by one line height to leave room for the colour square, and this counts
    // towards the width.
    for (const LegendEntry& entry : entries)
        textWidth = std::max(textWidth, line + metrics.horizontalAdvance(entry.label));
    // One line more than the entries, for the title. With 8 altitude bands and a line of 15 pixels
    // the height is 12 + 9 * 15 = 147.
    const int boxHeight = kLegendPad * 2 + line * int(entries.size() + 1);
    return QRect(kLegendPad, frame.height() - kLegendPad - boxHeight, textWidth + 2 * kLegendPad, boxHeight);
}

void TownMapRenderer::drawOverlay(QImage& image, const TownPoints& towns, TownColouring colouring) const
{
    QPainter painter(&image);
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    const int pad = kLegendPad;

    if (!notice_.isEmpty()) {
        const QRect box(pad, pad, image.width() - 2 * pad, image.height() / 2);
        // The wrapped text is measured first, so that the fill behind it fits the text and not the
        // whole upper half.
        const QRect textRect = metrics.boundingRect(box.adjusted(pad, pad, -pad, -pad), Qt::TextWordWrap, notice_);
        painter.fillRect(textRect.adjusted(-pad, -pad, pad, pad), QColor(255, 250, 225, 235));
        painter.setPen(QColor(0x5a, 0x3c, 0x00));
        painter.drawText(textRect, Qt::TextWordWrap, notice_);
    }

    if (towns.size() == 0) {
        painter.setPen(QColor(0x40, 0x40, 0x40));
        painter.drawText(image.rect().adjusted(0, 0, 0, -pad), Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("No towns yet: they appear here as a harvest finds them."));
        return;
    }

    const QList<LegendEntry> entries = Legend(colouring, towns);
    const QString title = LegendTitle(towns, colouring);
    const QRect box = LegendBox(image.size(), towns, colouring, metrics);
    const int textWidth = box.width() - 2 * pad;
    painter.fillRect(box, QColor(255, 255, 255, 225));
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    int y = box.top() + pad;
    painter.drawText(QRect(box.left() + pad, y, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter, title);
    for (const LegendEntry& entry : entries) {
        y += line;
        // The line that sums up the remaining countries has an invalid colour and gets no square.
        if (entry.colour.isValid())
            painter.fillRect(QRect(box.left() + pad, y + line / 4, line / 2, line / 2), entry.colour);
        painter.drawText(QRect(box.left() + pad + line, y, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                         entry.label);
    }
}

void TownMapRenderer::render(QImage& frame, const MapViewport& view, const TownPoints& towns,
                             TownColourCache& colours, Quality quality)
{
    const bool smooth = quality == Quality::Smooth;
    // A smooth background serves a quick frame of the same view as well.
    const bool current = backgroundValid_ && backgroundView_ == view && background_.size() == view.size()
        && (backgroundSmooth_ || !smooth);
    // A quick background is replaced once a smooth frame of the same view is wanted, as when a
    // drag settles; the reverse does not cause a redraw.
    if (!current) {
        if (background_.size() != view.size())
            background_ = QImage(view.size(), QImage::Format_RGB32);
        drawBackground(background_, view, smooth);
        backgroundView_ = view;
        backgroundSmooth_ = smooth;
        backgroundValid_ = true;
    }
    // Equal size and format give equal row lengths, which the copy of the whole block below relies
    // on.
    if (frame.size() != background_.size() || frame.format() != background_.format())
        frame = QImage(background_.size(), background_.format());
    // Wipes the previous frame's dots and overlay. Assigning the image instead would share its
    // pixels, and the first write would then allocate a new copy each frame.
    std::memcpy(frame.bits(), background_.constBits(), size_t(background_.sizeInBytes()));
    // Fetching the colours here brings the cache up to date with the towns, so that none is left
    // out for lack of a colour.
    drawTowns(frame, view, towns, colours.colours(towns));
    drawOverlay(frame, towns, colours.colouring());
}

} // namespace kestrine
