#pragma once

// Reads an output line back into the town it was formed from: the inverse of
// FormOutputLine for lines written with the same template.

#include <QChar>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace kestrine {

// What a line gives. A field whose placeholder the template lacks stays empty
// (text) or unset (numbers); latitude and longitude are always there.
struct ReadTown {
    std::optional<QString> countryCode;
    QString region;
    QString town;
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude;
};

class TemplateReader {
public:
    // Throws AppError when the template cannot place a town (no %Latitude% or
    // no %Longitude%).
    explicit TemplateReader(const QString& lineTemplate);

    bool hasCountry() const { return hasCountry_; }
    bool hasAltitude() const { return hasAltitude_; }
    // Physical lines per town: one more than the template's line breaks.
    int linesPerTown() const { return linesPerTown_; }

    // Reads one town's text (its lines joined by "\n", without the final line
    // end). Numbers may use '.' or ',' as decimal separator; when both readings
    // fit and differ, preferredSeparator decides. Returns the reason when the
    // text does not fit the template.
    struct Result {
        std::optional<ReadTown> town;
        QString problem;
    };
    Result read(const QString& text, QChar preferredSeparator) const;

private:
    static QRegularExpression buildPattern(const QString& lineTemplate, QChar separator);
    std::optional<ReadTown> match(const QRegularExpression& pattern, const QString& text) const;

    QRegularExpression withPoint_;
    QRegularExpression withComma_;
    bool hasCountry_ = false;
    bool hasAltitude_ = false;
    int linesPerTown_ = 1;
};

} // namespace kestrine
