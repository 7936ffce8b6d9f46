/*
 * Turns cell text into numbers and numbers into text, with no influence from the process locale.
 * ReadNumber gathers the leading part that has the shape of a number into a plain string and has
 * strtod read that. NumberText rounds to 15 significant digits and places the separator its caller
 * passes; SystemDecimalSeparator supplies the one from the user's regional settings.
 */
#include "harvest/NumberRules.h"

#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kestrine {

namespace {

bool IsIgnored(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// strtod in the "C" locale: Qt sets the process locale from the environment,
// which may use a comma as decimal point.
double ParseCNumber(const std::string& text)
{
    // Created on first use and kept for the life of the process.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

} // namespace

double ReadNumber(const QString& text)
{
    // Collect the part that fits the number shape, dropping ignored characters.
    std::string mantissa;
    // Kept apart from the mantissa and filled only when a digit follows the mark, so "12e" reads
    // as 12.
    std::string exponent;
    bool seenDigit = false;
    bool seenPoint = false;
    int i = 0;
    const int n = text.size();
    auto skipIgnored = [&] {
        while (i < n && IsIgnored(text[i]))
            ++i;
    };

    skipIgnored();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        mantissa += char(text[i].unicode());
        ++i;
    }
    // Ignored characters may stand between digits: "1 234.5" reads as 1234.5. A second point ends
    // the number, so "1.2.3" reads as 1.2.
    for (;; ++i) {
        skipIgnored();
        if (i >= n)
            break;
        const QChar c = text[i];
        if (IsDigit(c)) {
            mantissa += char(c.unicode());
            seenDigit = true;
        } else if (c == u'.' && !seenPoint) {
            mantissa += '.';
            seenPoint = true;
        } else {
            break;
        }
    }
    // Text without a digit, such as "" or "-", gives 0 and not an error.
    if (!seenDigit)
        return 0;

    if (i < n) {
        const QChar e = text[i].toLower();
        // A "d" marks an exponent too but is passed on as "e", the form strtod knows: "1d3" reads
        // as 1000.
        if (e == u'e' || e == u'd') {
            int j = i + 1;
            std::string exp = "e";
            auto skip = [&] {
                while (j < n && IsIgnored(text[j]))
                    ++j;
            };
            skip();
            if (j < n && (text[j] == u'+' || text[j] == u'-')) {
                exp += char(text[j].unicode());
                ++j;
            }
            bool expDigit = false;
            for (;; ++j) {
                skip();
                if (j >= n || !IsDigit(text[j]))
                    break;
                exp += char(text[j].unicode());
                expDigit = true;
            }
            if (expDigit)
                exponent = exp;
        }
    }
    return ParseCNumber(mantissa + exponent);
}

QString NumberText(double value, QChar decimalSeparator)
{
    // Negative zero also compares equal to 0 and so loses its sign.
    if (value == 0 || !std::isfinite(value)) {
        if (value == 0)
            return QStringLiteral("0");
        return QString::number(value);
    }
    // Round to 15 significant digits, then lay the digits out without exponent.
    const QString sci = QString::number(value, 'e', 14); // [-]d.dddddddddddddde[+-]XX
    const bool negative = sci.startsWith(u'-');
    const qsizetype ePos = sci.indexOf(u'e');
    QString digits = sci.mid(negative ? 1 : 0, ePos - (negative ? 1 : 0));
    digits.remove(u'.');
    const int exponent = sci.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    // Magnitudes that coordinates and altitudes never reach keep an exponent.
    if (exponent >= 15 || exponent < -20) {
        // 1.5e20 becomes 1.5E+20 when the separator is a point.
        QString text = digits.left(1);
        if (digits.size() > 1)
            text += decimalSeparator + digits.mid(1);
        text += QString(exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+")) + QString::number(std::abs(exponent)).rightJustified(2, u'0');
        return negative ? u'-' + text : text;
    }

    QString text;
    // The three layouts by example, with a point: 0.05 has digits "5" and exponent -2, so one zero
    // goes in between; 1200 has "12" and 3, so two zeros follow; 48.85 has "4885" and 1, so the
    // separator comes after two digits.
    if (exponent < 0) {
        text = QStringLiteral("0") + decimalSeparator + QString(-exponent - 1, u'0') + digits;
    } else if (digits.size() <= exponent + 1) {
        text = digits + QString(exponent + 1 - digits.size(), u'0');
    } else {
        text = digits.left(exponent + 1) + decimalSeparator + digits.mid(exponent + 1);
    }
    return negative ? u'-' + text : text;
}

QChar SystemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

} // namespace kestrine
