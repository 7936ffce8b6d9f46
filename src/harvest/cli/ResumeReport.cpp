/*
 * Settles what a resumed run will do before it starts. PrepareResume reads the folder's journal,
 * makes sure no other harvest holds the folder, and lets DecideResume pick the template and site,
 * which it then sets on the run. Each requested code is then told as continued, just completed or
 * passed over. The run must already have its own settings, since these two replace them, and it
 * must not have been started.
 */
#include "harvest/cli/ResumeReport.h"

#include "harvest/cli/CliOptions.h"
#include "harvest/files/HarvestFolderLock.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/run/ResumeDecision.h"
#include "platform/core/AppError.h"

#include <QFileInfo>

#include <algorithm>

namespace kestrine {

ResumeReport PrepareResume(HarvestRun& run, const CliOptions& options)
{
    ResumeReport report;
    try {
        const HarvestJournal journal(options.outputFolder);
        const QList<JournalEntry> unfinished = journal.unfinished();
        const QStringList commits = journal.interruptedCommits();
        // A folder that another harvest (a window's, say) holds: said as such, not as a
        // folder with nothing to continue. Taking the lock finishes interrupted commits,
        // so those were read first.
        if (QFileInfo(options.outputFolder).isDir()) {
            // The lock is held only for this block: it is a test, and it is released again before
            // the run starts.
            const HarvestFolderLock inUse(options.outputFolder); // throws naming the holder
        }
        const HarvestMode mode = options.complete ? HarvestMode::Complete : HarvestMode::Default;
        const ResumeDecision decision =
            DecideResume(unfinished, options.countryCodes, options.outputFormat, options.siteAddress, mode);
        const ResumeChoice& choice = decision.choice;
        // A refusal or a mode problem returns before the run is touched, so its format and site
        // change only when the resume can go on.
        if (!choice.refusal.isEmpty()) {
            report.lines << choice.refusal;
            report.exitCode = 1;
            return report;
        }
        if (!decision.modeProblems.isEmpty()) {
            report.lines << decision.modeProblems;
            report.exitCode = 1;
            return report;
        }
        report.lines << choice.notices;
        run.setOutputFormat(choice.outputFormat);
        run.setSiteAddress(choice.siteAddress);
        int continued = 0;
        for (const QString& code : options.countryCodes) {
            const bool open = std::any_of(unfinished.begin(), unfinished.end(),
                                          [&](const JournalEntry& e) { return e.countryCode == code; });
            if (open) {
                // An open journal entry needs no line of its own; the run continues it.
                ++continued;
            } else if (commits.contains(code)) {
                // Counted as continued although nothing is left to search, so that a resume with
                // only such codes does not end as "nothing to continue".
                ++continued;
                report.lines << QStringLiteral("the harvest of %1 had ended when it was interrupted; its file is put "
                                               "in place now.")
                                    .arg(code);
            } else {
                report.passedOver = true;
                report.lines << QStringLiteral("no unfinished harvest of %1 in %2; passed over.")
                                    .arg(code, options.outputFolder);
            }
        }
        // Reached with zero only when every code was passed over; one that can go on leaves
        // exitCode at -1 and lets the run start.
        if (continued == 0) {
            report.lines << QStringLiteral("nothing to continue in %1. Run without --resume to harvest the countries "
                                           "afresh.")
                                .arg(options.outputFolder);
            report.exitCode = 1;
        }
    } catch (const AppError& error) {
        // Errors from the journal, the lock or the decision end up here as a line and exit code 1,
        // so an AppError does not reach the caller.
        report.lines << error.description();
        report.exitCode = 1;
    }
    return report;
}

} // namespace kestrine
