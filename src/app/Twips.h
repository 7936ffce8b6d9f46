#pragma once

#include <QRect>

namespace kestrine {

// Positions and sizes are designed in twips (1/1440 inch); the screen's logical
// DPI turns them into pixels, so the window keeps its designed proportions on any
// screen and at any font scaling.
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);
double PixelsToTwipsX(int pixels);
double PixelsToTwipsY(int pixels);
QRect TwipsRect(double left, double top, double width, double height);

} // namespace kestrine
