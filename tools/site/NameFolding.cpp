/*
 * Turns a name into the key it is compared by. Plain ASCII is lower-cased directly; other text
 * goes through QString, where case and, depending on the folding, accents are removed before it is
 * composed again. Keys compare sensibly only when made with the same folding.
 */
#include "site/NameFolding.h"

#include <QString>

namespace kestrine::site {
namespace {

bool IsAscii(std::string_view text)
{
    // Unsigned, because a signed char would make the bytes of a multi-byte letter negative and the
    // test miss them.
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// Letters that Unicode does not decompose into base letter + accent.
const char16_t* SpelledOut(char16_t c)
{
    // Lower-case letters suffice, as the caller has folded case before: Ø arrives as ø.
    switch (c) {
    case u'ß': return u"ss";
    case u'æ': return u"ae";
    case u'œ': return u"oe";
    case u'þ': return u"th";
    case u'ø': return u"o";
    case u'ł': return u"l";
    case u'đ': return u"d";
    case u'ð': return u"d";
    case u'ħ': return u"h";
    case u'ı': return u"i";
    default: return nullptr;
    }
}

// Decomposing first splits off the accents as marks that can be dropped. "Þorlákshöfn" becomes
// "thorlakshofn", or "þorlakshofn" without spelling out.
QString AccentsDropped(const QString& text, bool spellOut)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D).toCaseFolded();
    QString kept;
    kept.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (const char16_t* spelled = spellOut ? SpelledOut(c.unicode()) : nullptr)
            kept += QString::fromUtf16(spelled);
        else
            kept += c;
    }
    return kept;
}

} // namespace

std::string FoldName(std::string_view utf8, Folding folding)
{
    // ASCII has no accents or special letters, so every folding gives the same key here.
    if (IsAscii(utf8)) {
        std::string folded(utf8);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }

    const QString name = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QString folded = folding == Folding::None ? name.toCaseFolded()
                                                    : AccentsDropped(name, folding == Folding::Ours);
    // Composing again keeps Hangul syllables whole instead of loose jamo, and
    // gives names typed precomposed or decomposed one key.
    return folded.normalized(QString::NormalizationForm_C).toStdString();
}

} // namespace kestrine::site
