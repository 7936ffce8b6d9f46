/*
 * Reads towns back from text by turning the output template into a regular expression. The
 * constructor cuts the template into literals and placeholders, refuses one without both
 * coordinates, and builds two patterns, for numbers with a decimal point and with a decimal comma.
 * read() tries the preferred pattern, then the other, and checks the ranges of what match() took
 * from the named groups. The patterns are not changed after construction, so one reader serves any
 * number of texts.
 */
#include "harvest/export/TemplateReader.h"

#include "platform/core/AppError.h"

#include <charconv>
#include <string>
#include <vector>

namespace kestrine {

namespace {

const QString kSource = QStringLiteral("kestrine.export");
constexpr qint32 kTemplateUnusable = 1101;

// The values index kPlaceholders and the seen array in buildPattern(), so they must follow the
// table's order, with Literal last as the count of the real fields.
enum class Field { Country, Region, Town, Latitude, Longitude, Altitude, Literal };

struct Placeholder {
    Field field;
    QString text;
    const char* group;
};

// In the order FormOutputLine replaces them.
const Placeholder kPlaceholders[] = {
    {Field::Country, QStringLiteral("%Country%"), "country"},
    {Field::Region, QStringLiteral("%Region%"), "region"},
    {Field::Town, QStringLiteral("%County%"), "town"},
    {Field::Latitude, QStringLiteral("%Latitude%"), "latitude"},
    {Field::Longitude, QStringLiteral("%Longitude%"), "longitude"},
    {Field::Altitude, QStringLiteral("%Altitude%"), "altitude"},
};

struct Segment {
    Field field;
    QString literal; // for Field::Literal
};

// The template cut into literals and placeholders the way the line was formed:
// one kind after another, each found only in the text that is still literal.
std::vector<Segment> CutTemplate(const QString& lineTemplate)
{
    // Starts as one literal and is split once per placeholder kind. "%Country%;%County%" becomes
    // "", Country, ";%County%" in the first pass and "", Country, ";", Town, "" after the third.
    // Empty literals are kept, as they add nothing to the pattern.
    std::vector<Segment> segments{{Field::Literal, lineTemplate}};
    for (const Placeholder& placeholder : kPlaceholders) {
        std::vector<Segment> next;
        for (const Segment& segment : segments) {
            if (segment.field != Field::Literal) {
                next.push_back(segment);
                continue;
            }
            qsizetype from = 0;
            for (qsizetype at; (at = segment.literal.indexOf(placeholder.text, from)) >= 0;
                 from = at + placeholder.text.size()) {
                next.push_back({Field::Literal, segment.literal.mid(from, at - from)});
                next.push_back({placeholder.field, {}});
            }
            next.push_back({Field::Literal, segment.literal.mid(from)});
        }
        segments = std::move(next);
    }
    return segments;
}

const Placeholder& PlaceholderOf(Field field)
{
    return kPlaceholders[int(field)];
}

bool IsNumber(Field field)
{
    return field == Field::Latitude || field == Field::Longitude || field == Field::Altitude;
}

std::optional<double> ParseNumber(QString text)
{
    text.replace(u',', u'.');
    const std::string latin = text.toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(latin.data(), latin.data() + latin.size(), value);
    // The whole text has to be used up: "12x" is refused, not read as 12. A number too large for a
    // double, such as 1E+999, is refused as well.
    if (error != std::errc() || end != latin.data() + latin.size())
        return std::nullopt;
    return value;
}

} // namespace

TemplateReader::TemplateReader(const QString& lineTemplate)
{
    bool hasLatitude = false;
    bool hasLongitude = false;
    for (const Segment& segment : CutTemplate(lineTemplate)) {
        hasCountry_ |= segment.field == Field::Country;
        hasAltitude_ |= segment.field == Field::Altitude;
        hasLatitude |= segment.field == Field::Latitude;
        hasLongitude |= segment.field == Field::Longitude;
    }
    if (!hasLatitude || !hasLongitude) {
        throw AppError(kTemplateUnusable, kSource,
                       QStringLiteral("The template \"%1\" has no %2, so the towns cannot be placed on "
                                      "the map. Give the template the files were written with; it "
                                      "needs both %Latitude% and %Longitude%.")
                           .arg(lineTemplate, hasLatitude ? QStringLiteral("%Longitude%")
                                                          : QStringLiteral("%Latitude%")));
    }
    QString breaks = lineTemplate;
    breaks.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A template with one break inside describes a town on two lines: 1 + 1 = 2.
    linesPerTown_ = int(breaks.count(u'\n')) + 1;
    withPoint_ = buildPattern(lineTemplate, u'.');
    withComma_ = buildPattern(lineTemplate, u',');
}

QRegularExpression TemplateReader::buildPattern(const QString& lineTemplate, QChar separator)
{
    // Fits 48, -3.25 and 1.5E-05, but neither ".5" nor a small "e". For the comma pattern the same
    // text has "," in place of ".".
    const QString number = QStringLiteral("-?\\d+(?:\\%1\\d+)?(?:E[-+]\\d+)?").arg(separator);
    QString pattern;
    bool seen[int(Field::Literal)] = {};
    for (const Segment& segment : CutTemplate(lineTemplate)) {
        if (segment.field == Field::Literal) {
            QString literal = segment.literal;
            // Lines are read with their breaks as "\n", whatever the template holds.
            literal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            pattern += QRegularExpression::escape(literal);
            continue;
        }
        const QString group = QString::fromLatin1(PlaceholderOf(segment.field).group);
        // A second group of the same name would make the expression invalid, so a repeated
        // placeholder refers back to the first.
        if (seen[int(segment.field)]) {
            pattern += QStringLiteral("\\k<%1>").arg(group); // a repeat holds the same text
            continue;
        }
        seen[int(segment.field)] = true;
        // Text takes as few characters as the rest of the pattern allows, may be empty and stops
        // at a line break, so a town cannot run into the next line.
        pattern += QStringLiteral("(?<%1>%2)").arg(group, IsNumber(segment.field) ? number
                                                                                  : QStringLiteral("[^\\n]*?"));
    }
    // Anchored at both ends: leftover text before or after the town makes the match fail.
    QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    expression.optimize();
    return expression;
}

std::optional<ReadTown> TemplateReader::match(const QRegularExpression& pattern, const QString& text) const
{
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    ReadTown town;
    // Left unset when the template has no country, so that a caller can tell this from an empty
    // one. Region and town have no such mark: without their placeholder they are empty.
    if (hasCountry_)
        town.countryCode = m.captured(QStringLiteral("country"));
    town.region = m.captured(QStringLiteral("region"));
    town.town = m.captured(QStringLiteral("town"));
    const auto latitude = ParseNumber(m.captured(QStringLiteral("latitude")));
    const auto longitude = ParseNumber(m.captured(QStringLiteral("longitude")));
    // Text that fits the number pattern can still lie outside what a double holds.
    if (!latitude || !longitude)
        return std::nullopt;
    town.latitude = *latitude;
    town.longitude = *longitude;
    if (hasAltitude_) {
        town.altitude = ParseNumber(m.captured(QStringLiteral("altitude")));
        if (!town.altitude)
            return std::nullopt;
    }
    return town;
}

TemplateReader::Result TemplateReader::read(const QString& text, QChar preferredSeparator) const
{
    // The order matters when both patterns fit. With "%County%,%Latitude%,%Longitude%", the line
    // "A,48,2,16,3" gives town "A" at 48.2, 16.3 by comma, but town "A,48,2" at 16, 3 by point.
    const bool commaFirst = preferredSeparator == u',';
    std::optional<ReadTown> town = match(commaFirst ? withComma_ : withPoint_, text);
    if (!town)
        town = match(commaFirst ? withPoint_ : withComma_, text);
    if (!town)
        return {std::nullopt, QStringLiteral("does not fit the template")};
    // The limits themselves pass. A value outside them is reported without trying the other
    // separator, which is for lines that do not match at all.
    if (town->latitude < -90 || town->latitude > 90)
        return {std::nullopt, QStringLiteral("latitude %1 is outside -90 to 90").arg(town->latitude)};
    if (town->longitude < -180 || town->longitude > 180)
        return {std::nullopt, QStringLiteral("longitude %1 is outside -180 to 180").arg(town->longitude)};
    return {std::move(town), {}};
}

} // namespace kestrine
