#pragma once

// The country list: one row per country in file (or index page) order.
//   Qt::DisplayRole     the name
//   Qt::CheckStateRole  the tick (Qt::Checked / Qt::Unchecked)
//   CountryCodeRole     the code (the row's key)
//
// Click toggle wiring for a view: call setUserCheckable(false) and connect the
// view's clicked(index) to toggle(index.row()). The box is still drawn and every
// click on a row, on its box too, changes that row's tick exactly once. With
// user-checkable rows (the default) the view's own box handling toggles instead.

#include "countries/CountryEntry.h"
#include "platform/core/CountryTypes.h"

#include <QAbstractListModel>

namespace kestrine {

class CountryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit CountryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces every row (a model reset); every tick is off afterwards. Codes are
    // expected to be unique and non-empty.
    void replaceAll(const CountryEntryList& entries);
    const CountryEntryList& entries() const { return entries_; }

    void selectAll();  // ticks every row
    void selectNone(); // unticks every row
    void toggle(int row); // inverts one row's tick; a row outside the list changes nothing
    void setTicked(int row, bool ticked);
    bool isTicked(int row) const;
    QString code(int row) const;
    int tickedCount() const;

    void setUserCheckable(bool checkable);
    bool userCheckable() const { return userCheckable_; }

private:
    void setAllTicks(bool ticked);

    CountryEntryList entries_;
    bool userCheckable_ = true;
};

} // namespace kestrine
