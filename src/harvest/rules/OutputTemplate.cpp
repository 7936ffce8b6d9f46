#include "harvest/rules/OutputTemplate.h"

#include "harvest/rules/NumberRules.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace kestrine {

namespace {

// The placeholders in the order they are replaced.
enum Field { Country, Region, County, Latitude, Longitude, Altitude, FieldCount };
const std::array<QString, FieldCount> kPlaceholders = {
    QStringLiteral("%Country%"), QStringLiteral("%Region%"),    QStringLiteral("%County%"),
    QStringLiteral("%Latitude%"), QStringLiteral("%Longitude%"), QStringLiteral("%Altitude%")};

QString ReplaceOneAfterAnother(const QString& outputFormat, const std::array<QString, FieldCount>& values)
{
    QString line = outputFormat;
    for (int f = 0; f < FieldCount; ++f)
        line.replace(kPlaceholders[f], values[f]);
    return line;
}

// A template read once into text and placeholders, for one pass per line. It is
// "plain" when that pass gives what replacing one kind after another gives for any
// values without '%': every '%' belongs to a placeholder, and the text between two
// placeholders holds a character that no placeholder name has, so that no value can
// join template text into a new placeholder.
struct ParsedTemplate {
    QString source;
    bool plain = false;
    struct Piece {
        int field; // -1: text
        QString text;
    };
    std::vector<Piece> pieces;

    explicit ParsedTemplate(const QString& format) : source(format)
    {
        qsizetype i = 0;
        bool afterField = false;
        while (i < format.size()) {
            const qsizetype percent = format.indexOf(QLatin1Char('%'), i);
            const qsizetype end = percent < 0 ? format.size() : percent;
            if (end > i) {
                const QString text = format.mid(i, end - i);
                if (afterField && percent >= 0
                    && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
                    return;
                pieces.push_back({-1, text});
            } else if (afterField) {
                return; // two placeholders side by side
            }
            if (percent < 0)
                break;
            int field = 0;
            while (field < FieldCount && !QStringView(format).mid(percent).startsWith(kPlaceholders[field]))
                ++field;
            if (field == FieldCount)
                return;
            pieces.push_back({field, {}});
            i = percent + kPlaceholders[field].size();
            afterField = true;
        }
        plain = true;
    }
};

} // namespace

QString FormOutputLine(const QString& outputFormat, const TownRecord& town, QChar decimalSeparator)
{
    thread_local std::unique_ptr<ParsedTemplate> parsed;
    if (!parsed || parsed->source != outputFormat)
        parsed = std::make_unique<ParsedTemplate>(outputFormat);
    const ParsedTemplate& t = *parsed;
    const std::array<QString, FieldCount> values = {town.countryCode,
                                                    town.region,
                                                    town.town,
                                                    NumberText(town.latitude, decimalSeparator),
                                                    NumberText(town.longitude, decimalSeparator),
                                                    NumberText(town.altitude, decimalSeparator)};
    const bool onePass = t.plain && std::none_of(values.begin(), values.end(), [](const QString& v) {
        return v.contains(QLatin1Char('%'));
    });
    if (!onePass)
        return ReplaceOneAfterAnother(outputFormat, values);
    qsizetype size = 0;
    for (const auto& piece : t.pieces)
        size += piece.field < 0 ? piece.text.size() : values[piece.field].size();
    QString line;
    line.reserve(size);
    for (const auto& piece : t.pieces)
        line += piece.field < 0 ? piece.text : values[piece.field];
    return line;
}

} // namespace kestrine
