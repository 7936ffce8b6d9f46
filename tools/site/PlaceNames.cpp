/*
 * Builds two lookup tables, country names from a JSON file and region names through
 * LoadRegionNames, and answers name lookups from them. A code that its table lacks comes back as
 * its own name, so a lookup does not fail. Loading throws rather than return a partly filled
 * PlaceNames.
 */
#include "site/PlaceNames.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace kestrine::site {
namespace {

QJsonArray ReadTable(const std::string& path, const char* key)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path + " (" + file.errorString().toStdString() +
                                 "); install the iso-codes package (scripts/install-deps)");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A missing key gives an undefined value and a document that is no object gives an empty one,
    // so the isArray test also catches valid JSON of another shape.
    if (error.error != QJsonParseError::NoError || !doc.object().value(key).isArray())
        throw std::runtime_error(path + " is not the expected iso-codes table: " +
                                 error.errorString().toStdString());
    return doc.object().value(key).toArray();
}

} // namespace

std::string PlaceNames::CountryName(const std::string& code) const
{
    auto it = countries.find(code);
    return it != countries.end() ? it->second : code;
}

// An empty admin1 gives an empty name, before a key such as "US." is ever looked up.
std::string PlaceNames::RegionName(const std::string& country, const std::string& admin1) const
{
    if (admin1.empty())
        return {};
    auto it = regions.find(RegionKey(country, admin1));
    return it != regions.end() ? it->second : admin1;
}

PlaceNames LoadPlaceNames(const std::string& regionsFile, const std::string& folder)
{
    PlaceNames names;
    for (const auto& entry : ReadTable(folder + "/iso_3166-1.json", "3166-1")) {
        const QJsonObject country = entry.toObject();
        names.countries[country.value("alpha_2").toString().toStdString()] =
            country.value("name").toString().toStdString();
    }
    // GeoNames uses this user-assigned code, which the ISO table does not hold.
    names.countries.try_emplace("XK", "Kosovo");
    names.regions = LoadRegionNames(regionsFile);
    return names;
}

} // namespace kestrine::site
