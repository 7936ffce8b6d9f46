#include "harvest/rules/NumberRules.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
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
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const double value = strtod_l(text.c_str(), nullptr, cLocale);
    // An overflowing number (1E400) is held as the largest finite one, so that it is
    // written in exponent form like every other large magnitude, never as "inf".
    if (std::isinf(value))
        return std::copysign(std::numeric_limits<double>::max(), value);
    return value;
}

} // namespace

double ReadNumber(const QString& text)
{
    // Collect the part that fits the number shape, dropping ignored characters.
    std::string mantissa;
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
    if (!seenDigit)
        return 0;

    if (i < n) {
        const QChar e = text[i].toLower();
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
    if (value == 0)
        return QStringLiteral("0"); // also -0
    if (std::isnan(value))
        return QStringLiteral("0"); // no reader takes "nan" for a number
    if (std::isinf(value))
        value = std::copysign(std::numeric_limits<double>::max(), value);

    // Round to 15 significant digits: [-]d.dddddddddddddde[+-]XX. The shortest form that
    // reads back as the value is that rounding whenever it has at most 15 digits (a normal
    // double keeps any such decimal), and costs far less to make.
    char sci[32];
    const char* end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char* shortestE = std::find(static_cast<const char*>(sci), end, 'e');
    const auto shortestDigits =
        std::count_if(static_cast<const char*>(sci), shortestE, [](char c) { return c >= '0' && c <= '9'; });
    if (std::fabs(value) < std::numeric_limits<double>::min() || shortestDigits > 15)
        end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14).ptr;
    const bool negative = sci[0] == '-';
    const char* mantissa = sci + (negative ? 1 : 0);
    const char* e = std::find(mantissa, static_cast<const char*>(end), 'e');
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    char digits[16];
    int count = 0;
    for (const char* p = mantissa; p < e; ++p)
        if (*p != '.')
            digits[count++] = *p;
    while (count > 1 && digits[count - 1] == '0')
        --count;

    // At most sign, "0", separator, 19 zeros and 15 digits; built on the stack.
    char16_t text[64];
    int length = 0;
    auto put = [&](char16_t c) { text[length++] = c; };
    auto putDigits = [&](const char* p, int n) {
        for (int i = 0; i < n; ++i)
            text[length++] = char16_t(p[i]);
    };
    auto result = [&] { return QString(reinterpret_cast<const QChar*>(text), length); };
    const char16_t separator = decimalSeparator.unicode();
    if (negative)
        put(u'-');
    // Magnitudes that coordinates and altitudes never reach keep an exponent.
    if (exponent >= 15 || exponent < -20) {
        put(char16_t(digits[0]));
        if (count > 1) {
            put(separator);
            putDigits(digits + 1, count - 1);
        }
        put(u'E');
        put(exponent < 0 ? u'-' : u'+');
        char power[8];
        const int powerLength = int(std::to_chars(power, power + sizeof power, std::abs(exponent)).ptr - power);
        if (powerLength < 2)
            put(u'0'); // at least two digits
        putDigits(power, powerLength);
        return result();
    }
    if (exponent < 0) {
        put(u'0');
        put(separator);
        for (int i = 0; i < -exponent - 1; ++i)
            put(u'0');
        putDigits(digits, count);
    } else if (count <= exponent + 1) {
        putDigits(digits, count);
        for (int i = 0; i < exponent + 1 - count; ++i)
            put(u'0');
    } else {
        putDigits(digits, exponent + 1);
        put(separator);
        putDigits(digits + exponent + 1, count - exponent - 1);
    }
    return result();
}

QChar SystemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

} // namespace kestrine
