/*
 * Decides, before any search, whether the codes of the command line may be harvested, and words
 * the refusal when not. CheckCountryCodes loads the country file and hands its names to
 * UnlistedCodesMessage, which asks CloseCountryCode for a hint on each code it reports. An empty
 * text means go ahead; a list that cannot be read is refused like a wrong code.
 */
#include "harvest/cli/CountryCodeCheck.h"

#include "countries/CountryFile.h"

#include <QDir>

namespace kestrine {

namespace {

const QString kWayOut = QStringLiteral(" or add --any-code to harvest codes that the file does not list.");

} // namespace

QString CloseCountryCode(const QString& code, const CountryNameMap& listed)
{
    // Case and outer blanks are forgiven only here, for the hint: "lu" becomes "LU", and "LUX" is
    // cut to "LU" once "LUX" itself is not found.
    const QString upper = code.trimmed().toUpper();
    if (listed.contains(upper))
        return upper;
    // An extra letter at the end, as in a three-letter code.
    if (upper.size() == 3 && listed.contains(upper.left(2)))
        return upper.left(2);
    return {};
}

QString UnlistedCodesMessage(const QStringList& codes, const CountryNameMap& listed, const QString& countryFile)
{
    QStringList unlisted;
    for (const QString& code : codes) {
        // The code is looked up exactly as given, so "lu" counts as unlisted even when the list
        // has "LU".
        if (listed.contains(code) || unlisted.contains(QStringLiteral("\"%1\"").arg(code)))
            continue;
        const QString close = CloseCountryCode(code, listed);
        unlisted << (close.isEmpty() ? QStringLiteral("\"%1\"").arg(code)
                                     : QStringLiteral("\"%1\" (did you mean %2?)").arg(code, close));
    }
    if (unlisted.isEmpty())
        return {};
    // One arg() call fills all three places in a single pass, so a "%1" inside the path or a code
    // stays plain text.
    return QStringLiteral("the country file %1 does not list %2: %3. Give the codes as the file lists them,")
               .arg(QDir::toNativeSeparators(countryFile),
                    unlisted.size() == 1 ? QStringLiteral("this code") : QStringLiteral("these codes"),
                    unlisted.join(QStringLiteral(", ")))
           + kWayOut;
}

QString CheckCountryCodes(const QStringList& codes, const QString& countryFile)
{
    const CountryFileRead read = ReadCountryFile(countryFile);
    const QString shown = QDir::toNativeSeparators(countryFile);
    switch (read.status) {
    case CountryFileRead::Status::Missing:
        return QStringLiteral("cannot check the country codes: the country file %1 is missing. Name one with "
                              "--country-file FILE,")
                   .arg(shown)
               + kWayOut;
    case CountryFileRead::Status::Unreadable:
        return QStringLiteral("cannot check the country codes: %1 Name another with --country-file FILE,")
                   .arg(read.message)
               + kWayOut;
    case CountryFileRead::Status::Loaded:
        break;
    }
    return UnlistedCodesMessage(codes, read.contents.names, countryFile);
}

} // namespace kestrine
