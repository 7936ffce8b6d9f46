/*
 * Decides whether unfinished harvests can go on in one run, and with which template and site.
 * ChooseResume walks the journal entries: the first one with lines sets both values, and every
 * later one with lines must agree with it. ResumeMismatch holds a single entry against one
 * template. Both report a refusal as text, so an empty text means there is no objection.
 */
#include "harvest/files/ResumePolicy.h"

#include "platform/core/ShownValue.h"

namespace kestrine {

namespace {

// Whether lines of the entry's .part file were made with what it records.
bool HasLines(const JournalEntry& e)
{
    // Bytes alone are not enough: an entry that records neither template nor site gives nothing to
    // compare, so it restricts no resume.
    return e.partBytes > 0 && !(e.outputFormat.isEmpty() && e.siteAddress.isEmpty());
}

QString Quoted(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(ShownValue(text));
}

} // namespace

QString ResumeMismatch(const JournalEntry& entry, const QString& outputFormat)
{
    if (!HasLines(entry) || entry.outputFormat == outputFormat)
        return QString();
    return QStringLiteral("The unfinished harvest of %1 cannot be continued with the template %2: its lines so far "
                          "were made with %3. Continue it with that template, or start it afresh.")
        .arg(entry.countryCode, Quoted(outputFormat), Quoted(entry.outputFormat));
}

ResumeChoice ChooseResume(const QList<JournalEntry>& unfinished, const QStringList& codes,
                          const QString& askedFormat, const QString& askedSite)
{
    // Starts from what was asked, so when no chosen entry has lines the asked template and site
    // come back without a notice.
    ResumeChoice choice{askedFormat, askedSite, {}, {}};
    const JournalEntry* first = nullptr;
    for (const JournalEntry& e : unfinished) {
        if (!HasLines(e) || (!codes.isEmpty() && !codes.contains(e.countryCode)))
            continue;
        if (!first) {
            first = &e;
            continue;
        }
        if (e.outputFormat != first->outputFormat || e.siteAddress != first->siteAddress) {
            // Templates take precedence in the message: entries with A/X and B/Y are told apart by
            // template, A/X and A/Y by site.
            const bool format = e.outputFormat != first->outputFormat;
            choice.refusal =
                QStringLiteral("The unfinished harvests of %1 and %2 began with different %3 (%4 and %5), and one "
                               "run cannot continue both. Continue them one at a time.")
                    .arg(first->countryCode, e.countryCode,
                         format ? QStringLiteral("templates") : QStringLiteral("sites"),
                         Quoted(format ? first->outputFormat : first->siteAddress),
                         Quoted(format ? e.outputFormat : e.siteAddress));
            // The choice still holds the asked values here, so a caller must look at the refusal
            // before using them.
            return choice;
        }
    }
    if (!first)
        return choice;
    choice.outputFormat = first->outputFormat;
    choice.siteAddress = first->siteAddress;
    if (first->outputFormat != askedFormat) {
        choice.notices << QStringLiteral("The unfinished harvest of %1 continues with the template it began with, "
                                         "%2 (not %3), so that its file holds one kind of line.")
                              .arg(first->countryCode, Quoted(first->outputFormat), Quoted(askedFormat));
    }
    if (first->siteAddress != askedSite) {
        choice.notices << QStringLiteral("The unfinished harvest of %1 continues with the site it began with, %2 "
                                         "(not %3), so that its file holds the towns of one site.")
                              .arg(first->countryCode, Quoted(first->siteAddress), Quoted(askedSite));
    }
    return choice;
}

} // namespace kestrine
