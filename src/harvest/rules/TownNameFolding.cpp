#include "harvest/rules/TownNameFolding.h"

namespace kestrine {
namespace {

// Letters that decomposition leaves whole, with the spelling sites use for them.
const char16_t* SpelledOut(char32_t c)
{
    switch (c) {
    case U'ß': return u"ss";
    case U'æ': return u"ae";
    case U'œ': return u"oe";
    case U'þ': return u"th";
    case U'ø': return u"o";
    case U'ł': return u"l";
    case U'đ': return u"d";
    case U'ð': return u"d";
    case U'ħ': return u"h";
    case U'ı': return u"i";
    default: return nullptr;
    }
}

bool IsAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString FoldTownName(const QString& name)
{
    if (IsAscii(name))
        return name.toLower();

    const QString decomposed = name.normalized(QString::NormalizationForm_D).toCaseFolded();
    QString kept;
    kept.reserve(decomposed.size());
    for (char32_t c : decomposed.toStdU32String()) {
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        if (const char16_t* spelled = SpelledOut(c))
            kept += QString::fromUtf16(spelled);
        else
            kept += QString::fromUcs4(&c, 1);
    }
    // Composed again so that syllabic scripts (Hangul) stay one character each.
    return kept.normalized(QString::NormalizationForm_C);
}

} // namespace kestrine
