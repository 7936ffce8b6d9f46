/*
 * Checks a line template by plain, case-sensitive text search and builds the question to ask
 * before saving it. The test for no placeholder at all comes first, so the test for %County% sees
 * only templates that hold some other placeholder.
 */
#include "app/TemplateDoubt.h"

#include "platform/core/ShownValue.h"

#include <QStringList>

namespace kestrine {

QString TemplateDoubt(const QString& format)
{
    static const QStringList placeholders{
        QStringLiteral("%Country%"),  QStringLiteral("%Region%"),    QStringLiteral("%County%"),
        QStringLiteral("%Latitude%"), QStringLiteral("%Longitude%"), QStringLiteral("%Altitude%")};
    const QString shown = format.isEmpty() ? QStringLiteral("The template is empty")
                                           : QStringLiteral("The template \"%1\"").arg(ShownValue(format));
    const QString ask = QStringLiteral("\n\nSave it all the same? (No keeps the saved template; the preset "
                                       "buttons put back a usual one.)");
    bool any = false;
    for (const QString& placeholder : placeholders)
        any = any || format.contains(placeholder);
    if (!any) {
        // The arg call binds to the literal alone, not to the joined text, so a "%1" typed in the
        // user's template is shown as it is.
        return shown
            + QStringLiteral("%1 holds no placeholder (%2), so every line of a country file would be the same "
                             "text and none would tell its town.")
                  .arg(format.isEmpty() ? QString() : QStringLiteral(","), placeholders.join(QStringLiteral(", ")))
            + ask;
    }
    if (!format.contains(QStringLiteral("%County%")))
        return shown + QStringLiteral(" has no %County%, so its lines would not name their towns.") + ask;
    // The empty string is the caller's sign that nothing needs asking.
    return {};
}

} // namespace kestrine
