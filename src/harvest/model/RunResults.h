#pragma once

#include "harvest/model/ResultsModel.h"

namespace kestrine {

class HarvestRun;

// Lists in `model` the towns the run finds, and empties it when the run
// clears its results (at Start and by ClearResults).
void ListRunResults(const HarvestRun& run, ResultsModel& model);

} // namespace kestrine
