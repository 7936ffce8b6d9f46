#pragma once

// Town names are matched the way a visitor types them: without regard to
// letter case and, as far as the site's folding goes, accents ("mu" finds
// "Mützenich", "thor" finds "Þorlákshöfn").

#include <string>
#include <string_view>

namespace kestrine::site {

// How far a site folds names before it compares them. Real sites differ here.
enum class Folding {
    // Accents dropped, case folded, and the letters that carry no separable
    // accent spelled out (ß→ss, ø→o, þ→th, æ→ae, ł→l …).
    Ours,
    // Accents dropped by Unicode decomposition and case folded; ł ı ß đ ð ø æ œ þ ħ
    // and every other letter that does not decompose stay themselves.
    Decomposition,
    // Case folded only: "mu" does not find "Mützenich", "mü" does.
    None,
};

// UTF-8 in, UTF-8 out.
std::string FoldName(std::string_view utf8, Folding folding = Folding::Ours);

} // namespace kestrine::site
