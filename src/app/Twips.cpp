/*
 * Converts between twips and pixels separately for each axis, asking the primary screen for its
 * DPI on every call. Pixels are whole numbers, so a round trip can shift a value: at 96 DPI, 1000
 * twips become 67 pixels, which convert back to 1005.
 */
#include "app/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace kestrine {

namespace {

constexpr double TwipsPerInch = 1440.0;

double LogicalDpiX()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 96 DPI is assumed, which makes 15 twips a pixel.
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

double LogicalDpiY()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

int TwipsToPixelsX(double twips)
{
    return static_cast<int>(std::lround(twips * LogicalDpiX() / TwipsPerInch));
}

int TwipsToPixelsY(double twips)
{
    return static_cast<int>(std::lround(twips * LogicalDpiY() / TwipsPerInch));
}

double PixelsToTwipsX(int pixels)
{
    return pixels * TwipsPerInch / LogicalDpiX();
}

double PixelsToTwipsY(int pixels)
{
    return pixels * TwipsPerInch / LogicalDpiY();
}

QRect TwipsRect(double left, double top, double width, double height)
{
    // Edges are rounded, not sizes, so that neighbours designed to touch still touch.
    const int x = TwipsToPixelsX(left);
    const int y = TwipsToPixelsY(top);
    // At 96 DPI, left 20 and width 20 give edges at 1 and 3, so a width of 2; rounding the width
    // by itself would give 1 and leave a gap before a neighbour at 40.
    return QRect(x, y, TwipsToPixelsX(left + width) - x, TwipsToPixelsY(top + height) - y);
}

} // namespace kestrine
