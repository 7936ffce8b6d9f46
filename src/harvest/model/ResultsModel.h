#pragma once

#include "harvest/rules/TownRecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <deque>
#include <vector>

namespace kestrine {

// The results list: one row per town found, in the seven columns "#",
// "Country", "Region (State)", "County (City)", "Latitude", "Longitude",
// "Altitude". Appending a row costs the same at any size, and a row takes a few
// dozen bytes: country names and regions are held once each, town names in one
// shared character pool, numbers as doubles turned into text on display.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Country, Region, County, Latitude, Longitude, Altitude, ColumnCount };

    explicit ResultsModel(QObject* parent = nullptr);

    void setDecimalSeparator(QChar separator);
    QChar decimalSeparator() const { return separator_; }

    // Adds a row at the end (one beginInsertRows for that row).
    void append(const TownRecord& town);
    // Adds rows at the end with one beginInsertRows (a view lays them out once).
    void append(const QList<TownRecord>& towns);
    // Removes every row.
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text of a cell as the list shows it.
    QString text(int row, int column) const;

    // A row's numbers and country without building any text (the map reads
    // every row). The country id stays valid until the model is cleared.
    struct Coordinates {
        double latitude;
        double longitude;
        double altitude;
        quint32 country;
    };
    Coordinates coordinates(int row) const;
    QString countryName(quint32 country) const { return countries_.value(qsizetype(country)); }
    // Bytes held by the rows (capacity included).
    qint64 memoryBytes() const;

private:
    struct Row {
        quint32 townOffset;
        quint32 townLength;
        quint32 country;
        quint32 region;
        double latitude;
        double longitude;
        double altitude;
    };

    quint32 intern(QHash<QString, quint32>& index, QStringList& values, const QString& text);

    std::deque<Row> rows_; // grows in blocks: no reallocation of all rows
    std::vector<char16_t> townPool_;
    QStringList countries_;
    QHash<QString, quint32> countryIndex_;
    QStringList regions_;
    QHash<QString, quint32> regionIndex_;
    QChar separator_;
};

} // namespace kestrine
