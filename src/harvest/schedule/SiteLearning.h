#pragma once

// What the complete harvest has learned of the site itself, shared by the
// countries of one run: a site sorts and folds every country's names alike, so
// a later country needs neither the probes nor the pages that showed it.

#include "harvest/schedule/SiteFolding.h"

namespace kestrine {

struct SiteLearning {
    // A page showed rows in folded order that plain code-point order forbids.
    bool foldedOrder = false;
    // What probes settled: characters the site keeps or folds, and the accents' class.
    SiteFolding folding;
};

} // namespace kestrine
