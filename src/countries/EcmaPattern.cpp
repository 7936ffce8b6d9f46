/*
 * Rewrites an ECMAScript pattern for PCRE2 in a single pass from left to right, and compiles it.
 * Classes go to a helper that returns where the main loop carries on. Case is spelled out as
 * explicit letter pairs, so PCRE2's own case-insensitive option stays off.
 */
#include "countries/EcmaPattern.h"

namespace kestrine {

namespace {

const QString LineTerminators = QStringLiteral(R"(\n\r\x{2028}\x{2029})");
// Any one character but a line terminator.
const QString AnyButLineTerminator = QStringLiteral("[^") + LineTerminators + u']';

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Only for ASCII letters, where the cases lie 32 apart: "a" is 97 and "A" is 65.
QChar OtherCase(QChar c)
{
    return c >= u'a' ? QChar(c.unicode() - 32) : QChar(c.unicode() + 32);
}

// Copies a class from its "[" and returns the index after its "]".
qsizetype TranslateClass(const QString& pattern, qsizetype i, bool ignoreCase, QString& out)
{
    QString body;
    QString extra; // the other case of the class's letters
    ++i;
    if (i < pattern.size() && pattern.at(i) == u'^')
        body += pattern.at(i++);
    // A "]" right after "[" or "[^" closes an empty class in ECMAScript.
    while (i < pattern.size() && pattern.at(i) != u']') {
        const QChar c = pattern.at(i);
        // An escape is copied as a pair, so that an escaped "]" does not end the class and the
        // letter of "\d" gets no other case, "\D" being its opposite.
        if (c == u'\\' && i + 1 < pattern.size()) {
            body += c;
            body += pattern.at(i + 1);
            i += 2;
            continue;
        }
        const bool range = i + 2 < pattern.size() && pattern.at(i + 1) == u'-'
                           && pattern.at(i + 2) != u']';
        if (range) {
            const QChar last = pattern.at(i + 2);
            body += c;
            body += u'-';
            body += last;
            // A range with both ends in one case gets a twin: "[a-f]" becomes "[a-fA-F]".
            if (ignoreCase && IsAsciiLetter(c) && IsAsciiLetter(last)
                && c.isLower() == last.isLower()) {
                extra += OtherCase(c);
                extra += u'-';
                extra += OtherCase(last);
            }
            i += 3;
            continue;
        }
        body += c;
        if (ignoreCase && IsAsciiLetter(c))
            extra += OtherCase(c);
        ++i;
    }
    // PCRE2 would take a "]" in first place as a member, so both empty forms are replaced: "[]" by
    // (?!), which always fails, and "[^]" by a class that takes every character.
    if (body.isEmpty() || body == QStringLiteral("^"))
        out += body.isEmpty() ? QStringLiteral("(?!)") : QStringLiteral(R"([\s\S])");
    else
        out += u'[' + body + extra + u']';
    return i + 1;
}

} // namespace

QString TranslateEcmaPattern(const QString& pattern, EcmaOptions options)
{
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == u'\\' && i + 1 < pattern.size()) {
            out += c;
            out += pattern.at(i + 1);
            i += 2;
        } else if (c == u'[') {
            i = TranslateClass(pattern, i, options.ignoreCase, out);
        } else if (c == u'.') {
            out += AnyButLineTerminator;
            ++i;
        } else if (c == u'^') {
            // "Not after a character that is no terminator" also holds at the very start, where
            // nothing comes before.
            out += options.multiline ? QStringLiteral("(?<!") + AnyButLineTerminator + u')' : QStringLiteral(R"(\A)");
            ++i;
        } else if (c == u'$') {
            // PCRE2's own "$" would also match before a final newline, which \z does not.
            out += options.multiline ? QStringLiteral("(?!") + AnyButLineTerminator + u')' : QStringLiteral(R"(\z)");
            ++i;
        } else if (options.ignoreCase && IsAsciiLetter(c)) {
            out += u'[';
            out += c;
            out += OtherCase(c);
            out += u']';
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QRegularExpression EcmaRegularExpression(const QString& pattern, EcmaOptions options)
{
    QRegularExpression expression(TranslateEcmaPattern(pattern, options));
    expression.optimize();
    return expression;
}

} // namespace kestrine
