/*
 * Sets up a run's output folder and enters its countries in the journal. The constructor makes the
 * folder, then takes the lock, then opens the journal, and the destructor closes the journal
 * before the lock is released. recordUnfinished() can be called at any time in between.
 */
#include "harvest/run/RunFolder.h"

#include "harvest/files/HarvestFolderLock.h"
#include "harvest/run/CountrySearch.h"
#include "platform/core/AppError.h"
#include "settings/mGeneral.h"

namespace kestrine {

RunFolder::RunFolder(const QString& path) : path_(path)
{
    try {
        MakeFolderTree(path_);
    } catch (const AppError& error) {
        throw AppError(error.number(), error.source(),
                       QStringLiteral("Cannot create the output folder \"%1\": %2. Choose another output folder "
                                      "in the settings.")
                           .arg(path_, error.description()));
    }
    lock_ = std::make_unique<HarvestFolderLock>(path_);
    journal_ = std::make_unique<HarvestJournal>(path_);
}

RunFolder::~RunFolder()
{
    journal_.reset(); // before the lock goes
}

void RunFolder::recordUnfinished(const QStringList& codes, const SearchScheduler& fresh, const LinesOrigin& origin)
{
    QList<JournalEntry> entries;
    // The fresh order is only read, so all the entries carry the same starting state.
    for (const QString& code : codes)
        entries << JournalEntry{code,  fresh.saveState(), 0, 0, fresh.upcoming(), false, origin.outputFormat,
                                origin.siteAddress};
    journal_->addMissing(entries);
}

} // namespace kestrine
