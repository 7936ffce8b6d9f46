#pragma once

// Letters that can start a town's name and show nowhere else, so that no page
// shows them before they are searched: on a site that keeps accents, such a
// town sorts after every letter the country's rows have shown. Two kinds are
// known from the letters that rows do show:
//  - a capital whose small letter is a known one, but that case folding
//    leaves a letter of its own (İ: small i, folded İ);
//  - a letter that our folding spells out as it spells out a known one, and
//    that is easily typed for it (ð beside đ: both "d").

#include <vector>

namespace kestrine {

// Capitals whose small letter is `letter` and that case folding keeps apart from it.
const std::vector<char32_t>& CaseFoldedApart(char32_t letter);

// Other letters that do not decompose and that our folding spells out as it
// spells out `letter` (which does not decompose either).
const std::vector<char32_t>& SpelledAlike(char32_t letter);

} // namespace kestrine
