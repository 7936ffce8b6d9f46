#pragma once

// Which line template wrote each country file of an output folder, so that the
// files can be read back (exported, mapped) each with its own. A small file
// beside the journal, ".kestrine-templates", a run file like the others: never
// read or written through a link, written beside itself, forced to disk and
// renamed into place.
//
// Each time a country's CODE.txt is replaced, the template its lines were made
// with (the one its journal entry holds) is recorded for it. A file whose
// template is not known loses its record: a guess is better than a wrong answer.

#include <QHash>
#include <QString>

#include <optional>

namespace kestrine {

// CODE.txt of folder has just been replaced by lines of `lineTemplate` (empty:
// not known). Throws AppError with the system's reason. A record that cannot be
// understood is set aside, kept under another name: gives the message that says
// so, else nothing.
QString RecordCommittedTemplate(const QString& folder, const QString& countryCode, const QString& lineTemplate);
// The recorded templates of the folder's country files, by country code. An
// unreadable record (or a link in its place) counts as none.
QHash<QString, QString> CommittedTemplates(const QString& folder);

} // namespace kestrine
