#pragma once

// Town names are matched the way a visitor types them: without regard to
// letter case or accents ("mu" finds "Mützenich", "thor" finds "Þorlákshöfn").

#include <string>
#include <string_view>

namespace kestrine::site {

// UTF-8 in, UTF-8 out: accents dropped, case folded, and the few letters that
// carry no separable accent spelled out (ß→ss, ø→o, þ→th, æ→ae …).
std::string FoldName(std::string_view utf8);

} // namespace kestrine::site
