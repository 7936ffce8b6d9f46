#pragma once

#include <QChar>
#include <QString>

namespace kestrine {

// Reads a number cell: blanks, tabs and line feeds are ignored anywhere; an
// optional sign, digits with at most one period, an optional exponent (E or D).
// Reading stops at the first character that does not fit; no number gives 0.
double ReadNumber(const QString& text);

// Decimal notation with at most 15 significant digits, no trailing zeros, no
// grouping, and the given decimal separator.
QString NumberText(double value, QChar decimalSeparator);

// The decimal separator of the user's regional settings.
QChar SystemDecimalSeparator();

} // namespace kestrine
