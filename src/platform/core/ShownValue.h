#pragma once

#include <QString>

namespace kestrine {

// A value as a message quotes it: its first line, cut to maxChars with "…"
// when it is longer or has more lines, so that a pasted template cannot fill
// the screen with one message.
QString ShownValue(const QString& value, qsizetype maxChars = 80);

} // namespace kestrine
