#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

namespace kestrine {

// A value read from or written to the registry: empty, 16-bit integer, 32-bit integer,
// single-precision number, text or byte array (indexed from 0).
using RegValue = std::variant<std::monostate, qint16, qint32, float, QString, QByteArray>;

inline bool IsEmpty(const RegValue& v) { return std::holds_alternative<std::monostate>(v); }

// Decimal text of a number in the user's locale: its decimal separator, no digit grouping,
// a leading "-" when negative, whole numbers without a decimal part, and as few digits as
// read back to the same single-precision number.
QString LocaleNumberText(float value);

// Text form of any value: text unchanged, numbers by LocaleNumberText, empty as the empty
// text, a byte array as its bytes decoded from the locale's 8-bit encoding.
QString RegValueToText(const RegValue& value);

// Parses text written by LocaleNumberText (or typed by a person in the user's locale).
// Gives false when the text is not a finite single-precision number.
bool ParseLocaleSingle(const QString& text, float& out);

} // namespace kestrine
