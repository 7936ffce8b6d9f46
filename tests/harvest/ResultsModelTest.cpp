/*
 * Checks the table of found towns through the Qt model interface: its seven columns, the text of
 * its cells and the signals a view depends on. Row() makes the records, append() puts each at the
 * end, and the tests read them back by row and column. The number shown counts from 1 and starts
 * over after clear().
 */
#include "harvest/model/ResultsModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrine;

namespace {
// Name comes before region here, the other way round than in TownRecord. Longitude and altitude
// are fixed at -7.5 and 120.
TownRecord Row(QString name, QString region, double lat)
{
    return TownRecord{QStringLiteral("DE"), QStringLiteral("Germany"), std::move(region), std::move(name), lat, -7.5, 120};
}
} // namespace

TEST(ResultsModel, SevenColumnsAndRowTexts)
{
    ResultsModel model;
    model.setDecimalSeparator(u',');
    const QStringList headers = {"#", "Country", "Region (State)", "County (City)", "Latitude", "Longitude", "Altitude"};
    ASSERT_EQ(model.columnCount(), 7);
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);

    model.append(Row(QStringLiteral("Aach"), QStringLiteral("Bayern"), 47.5));
    model.append(Row(QStringLiteral("Aachen"), QString(), 50.775));
    model.append(Row(QStringLiteral("Aalen"), QStringLiteral("Bayern"), 48.8));
    ASSERT_EQ(model.rowCount(), 3);
    // An empty region stays empty and does not take over Bayern from the row above. The comma set
    // on the model turns 50.775 into 50,775.
    const QStringList second = {"2", "Germany", "", "Aachen", "50,775", "-7,5", "120"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(model.data(model.index(1, c)).toString(), second[c]) << c;
    EXPECT_EQ(model.data(model.index(2, ResultsModel::Region)).toString(), QStringLiteral("Bayern"));
    EXPECT_EQ(model.data(model.index(2, ResultsModel::County)).toString(), QStringLiteral("Aalen"));
    EXPECT_EQ(model.data(model.index(0, ResultsModel::County)).toString(), QStringLiteral("Aach"));
}

TEST(ResultsModel, AppendsOneRowAtTheEndAndClears)
{
    ResultsModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    for (int i = 0; i < 3; ++i)
        model.append(Row(QStringLiteral("T%1").arg(i), QStringLiteral("R"), i));
    ASSERT_EQ(inserted.size(), 3);
    // Arguments 1 and 2 of rowsInserted are the first and last new row; both are 2 for the third
    // append.
    EXPECT_EQ(inserted[2][1].toInt(), 2);
    EXPECT_EQ(inserted[2][2].toInt(), 2);

    model.clear();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    // Numbered 1 again, not 4.
    model.append(Row(QStringLiteral("New"), QStringLiteral("S"), 1));
    EXPECT_EQ(model.data(model.index(0, ResultsModel::Number)).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.data(model.index(0, ResultsModel::County)).toString(), QStringLiteral("New"));
    EXPECT_EQ(model.data(model.index(0, ResultsModel::Region)).toString(), QStringLiteral("S"));
}
