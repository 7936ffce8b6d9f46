#include "settings/RegValue.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace kestrine {

QString LocaleNumberText(float value)
{
    // Shortest fixed notation that reads back to the same float: 1000 stays "1000",
    // 0.1f gives "0.1" rather than 0.100000001.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

QString RegValueToText(const RegValue& value)
{
    struct Visitor {
        QString operator()(std::monostate) const { return QString(); }
        QString operator()(qint16 v) const { return QString::number(v); }
        QString operator()(qint32 v) const { return QString::number(v); }
        QString operator()(float v) const { return LocaleNumberText(v); }
        QString operator()(const QString& v) const { return v; }
        QString operator()(const QByteArray& v) const { return QString::fromLocal8Bit(v); }
    };
    return std::visit(Visitor{}, value);
}

bool ParseLocaleSingle(const QString& text, float& out)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    float parsed = QLocale().toFloat(trimmed, &ok);
    if (!ok) {
        // Text written under another locale's separator still counts when it is plain
        // C notation (for example "-250.5" read under a decimal-comma locale).
        parsed = QLocale::c().toFloat(trimmed, &ok);
    }
    if (!ok || !std::isfinite(parsed))
        return false;
    out = parsed;
    return true;
}

} // namespace kestrine
