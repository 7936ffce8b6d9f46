#pragma once

// The output folder of a run in progress: made where missing, held against
// other harvests, with its journal of unfinished countries.

#include "harvest/files/HarvestJournal.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kestrine {

class HarvestFolderLock;
class SearchScheduler;
struct LinesOrigin;

class RunFolder {
public:
    // Throws AppError saying what failed and what to do.
    explicit RunFolder(const QString& path);
    ~RunFolder();

    const QString& path() const { return path_; }
    HarvestJournal& journal() { return *journal_; }

    // Every country of the run is unfinished until it completes, so that a
    // resume after a kill also harvests those not yet begun: each one without
    // an entry gets the fresh order's, in one step (a kill leaves all or none).
    void recordUnfinished(const QStringList& codes, const SearchScheduler& fresh, const LinesOrigin& origin);

private:
    QString path_;
    std::unique_ptr<HarvestFolderLock> lock_;
    std::unique_ptr<HarvestJournal> journal_;
};

} // namespace kestrine
