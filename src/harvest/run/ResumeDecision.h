#pragma once

// Whether a folder's unfinished harvests can be continued, and with what: one
// answer for the window's Continue and the command line's --resume, each of
// which words its own question around it.

#include "harvest/files/ResumePolicy.h"
#include "harvest/run/HarvestMode.h"

#include <QList>
#include <QStringList>

namespace kestrine {

struct ResumeDecision {
    ResumeChoice choice;      // template and site to continue with, and what differs
    QStringList modeProblems; // countries that this harvest mode cannot continue, one line each
    bool possible() const { return choice.refusal.isEmpty() && modeProblems.isEmpty(); }
};

// `codes`: the countries to continue (empty: every one of `unfinished`).
ResumeDecision DecideResume(const QList<JournalEntry>& unfinished, const QStringList& codes,
                            const QString& askedFormat, const QString& askedSite, HarvestMode mode);

} // namespace kestrine
