/*
 * Holds the shared colouring and view and signals a change just when the value differs, which
 * keeps maps that listen and write back from looping. The text functions turn a colouring into its
 * settings word and back.
 */
#include "app/map/MapState.h"

namespace kestrine {

void MapState::setColouring(TownColouring colouring)
{
    if (colouring == colouring_)
        return;
    colouring_ = colouring;
    emit colouringChanged(colouring);
}

void MapState::setView(const QPointF& center, double scale, QObject* from)
{
    // Without hasView_ a first view equal to the default members would be dropped unannounced.
    if (hasView_ && center == center_ && scale == scale_)
        return;
    hasView_ = true;
    center_ = center;
    scale_ = scale;
    emit viewChanged(from);
}

QString ColouringText(TownColouring colouring)
{
    return colouring == TownColouring::Altitude ? QStringLiteral("Altitude") : QStringLiteral("Country");
}

TownColouring ColouringFromText(const QString& text)
{
    return text.trimmed().compare(QLatin1String("Altitude"), Qt::CaseInsensitive) == 0 ? TownColouring::Altitude
                                                                                        : TownColouring::Country;
}

} // namespace kestrine
