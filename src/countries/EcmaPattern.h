#pragma once

// ECMAScript regular expressions on PCRE2 (QRegularExpression). The two engines
// differ in what "." matches and in case folding; the translation below gives a
// pattern PCRE2 runs with ECMAScript's meaning:
//   "."           any character but LF, CR, U+2028, U+2029
//   ignore case   ASCII letters only ("ſ" is no "s", the Kelvin sign no "k")
//   "^" and "$"   input start / end, or (multi-line) next to a line terminator
// Escapes, groups, quantifiers and alternation are copied as they stand; character
// classes get the other case of their ASCII letters and letter ranges. Named groups
// and ECMAScript-only escapes (\u, \c) are not handled.

#include <QRegularExpression>
#include <QString>

namespace kestrine {

struct EcmaOptions {
    bool ignoreCase = false;
    bool multiline = false;
};

QString TranslateEcmaPattern(const QString& pattern, EcmaOptions options);

// The translated pattern, compiled.
QRegularExpression EcmaRegularExpression(const QString& pattern, EcmaOptions options);

} // namespace kestrine
