#pragma once

// Which line template wrote each country file of an output folder, so that the
// files can be read back (exported, mapped) each with its own. A small file
// beside the journal, ".kestrine-templates", rewritten atomically.
//
// A program that runs a harvest names its template first (per process: two
// programs on one folder keep theirs apart); each time a country's CODE.txt is
// replaced, that template is recorded for it. A file replaced by a process
// that named none loses its record: a guess is better than a wrong answer.

#include <QHash>
#include <QString>

#include <optional>

namespace kestrine {

// The template this process's harvests in folder write with. Throws AppError.
void SetRunTemplate(const QString& folder, const QString& lineTemplate);
// CODE.txt of folder has just been replaced by this process. Throws AppError.
void RecordCommittedTemplate(const QString& folder, const QString& countryCode);
// The recorded templates of the folder's country files, by country code. An
// unreadable record counts as none.
QHash<QString, QString> CommittedTemplates(const QString& folder);

} // namespace kestrine
