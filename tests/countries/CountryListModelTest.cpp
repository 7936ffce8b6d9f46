/*
 * Checks the country list as a view would use it, through item roles, flags and change signals,
 * and through the model's own calls for ticking and replacing rows. The fixture fills the model
 * with the same three unticked rows before each test. Signal spies are created after that setup,
 * so they count just the changes a test makes itself.
 */
#include "countries/CountryListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "CountryPrinting.h"

using namespace kestrine;

namespace {

class CountryListModelTest : public ::testing::Test {
protected:
    void SetUp() override { model.replaceAll({{"AD", "Andorra"}, {"BE", "Belgium"}, {"CH", "Switzerland"}}); }
    QVariant tickOf(int row) const { return model.index(row).data(Qt::CheckStateRole); }
    CountryListModel model;
};

TEST_F(CountryListModelTest, GivesNameTickAndCodeThroughTheItemModel)
{
    // Reading through the const base class uses the same virtual calls a view makes.
    const QAbstractItemModel& items = model;
    ASSERT_EQ(items.rowCount(), 3);
    EXPECT_EQ(items.index(1, 0).data(Qt::DisplayRole).toString(), "Belgium");
    EXPECT_EQ(items.index(1, 0).data(CountryCodeRole).toString(), "BE");
    EXPECT_EQ(items.index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_TRUE(items.flags(items.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(items.headerData(0, Qt::Horizontal).toString(), "Country");

    // A view ticks through setData with the check state as an int.
    EXPECT_TRUE(model.setData(model.index(2), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(tickOf(2).value<Qt::CheckState>(), Qt::Checked);
    // A write to the name is refused and leaves the old text, while the tick above was accepted.
    EXPECT_FALSE(model.setData(model.index(2), "Other", Qt::DisplayRole));
    EXPECT_EQ(model.index(2).data().toString(), "Switzerland");
}

TEST_F(CountryListModelTest, SelectAllAndNoneChangeEveryTickAndNothingElse)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.selectAll();
    EXPECT_EQ(model.tickedCount(), 3);
    model.selectNone();
    EXPECT_EQ(model.tickedCount(), 0);
    // One signal for each call; one for each row would make six with three rows.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model.entries(),
              (CountryEntryList{{"AD", "Andorra"}, {"BE", "Belgium"}, {"CH", "Switzerland"}}));
}

TEST_F(CountryListModelTest, ToggleChangesOneRowOnce)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.toggle(1);
    EXPECT_EQ(tickOf(0).toInt(), Qt::Unchecked);
    EXPECT_EQ(tickOf(1).toInt(), Qt::Checked);
    EXPECT_EQ(tickOf(2).toInt(), Qt::Unchecked);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    model.toggle(1);
    EXPECT_EQ(tickOf(1).toInt(), Qt::Unchecked);
    // Rows -1 and 3 lie just outside the valid range of 0 to 2 and must be ignored.
    model.toggle(-1);
    model.toggle(3);
    EXPECT_EQ(model.tickedCount(), 0);

    model.setUserCheckable(false);
    EXPECT_FALSE(model.flags(model.index(0)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.index(0).data(Qt::CheckStateRole).isValid()); // the box is still drawn
}

TEST_F(CountryListModelTest, ReplaceAllResetsWithTicksOff)
{
    model.selectAll();
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The entry is passed in ticked and expected back unticked, so a caller cannot preset ticks
    // this way.
    model.replaceAll({{"DE", "Germany", true}});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.entries(), (CountryEntryList{{"DE", "Germany", false}}));
    EXPECT_EQ(model.code(0), "DE");
}

} // namespace
