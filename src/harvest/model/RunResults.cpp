/*
 * Connects a run's signals to the model; with the model as receiver, Qt drops both connections
 * when either object is destroyed.
 */
#include "harvest/model/RunResults.h"

#include "harvest/run/HarvestRun.h"

namespace kestrine {

void ListRunResults(const HarvestRun& run, ResultsModel& model)
{
    QObject::connect(&run, &HarvestRun::townsFound, &model,
                     [&model](const QList<TownRecord>& towns) { model.append(towns); });
    QObject::connect(&run, &HarvestRun::resultsCleared, &model, &ResultsModel::clear);
}

} // namespace kestrine
