#pragma once

// What a resume continues with. The lines of an unfinished country were made
// with one template from one site; a resume goes on with those, whatever the
// settings or options say now, and says so; countries begun with different
// ones cannot be continued by one run, and the resume is refused naming the
// difference. The window's Continue and the command line's --resume both ask
// here.

#include "harvest/files/HarvestJournal.h"

#include <QString>
#include <QStringList>

namespace kestrine {

struct ResumeChoice {
    QString outputFormat;  // what the run continues with
    QString siteAddress;
    QStringList notices;   // where that differs from what was asked, for the user
    QString refusal;       // non-empty: the resume cannot be made, and why
};

// `codes`: the countries to continue (empty: every unfinished one).
ResumeChoice ChooseResume(const QList<JournalEntry>& unfinished, const QStringList& codes,
                          const QString& askedFormat, const QString& askedSite);

// Why an entry cannot be continued by a run with this template, or an empty
// text when it can: the last guard against two kinds of line in one file.
// (A site that moved may serve the same towns; which site a resume uses is
// the front ends' choice above.)
QString ResumeMismatch(const JournalEntry& entry, const QString& outputFormat);

} // namespace kestrine
