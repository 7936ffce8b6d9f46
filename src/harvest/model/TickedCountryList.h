#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace kestrine {

// A country list of given codes, in order, all ticked: for the command line
// and benchmarks, which have no country file.
class TickedCountryList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TickedCountryList(QStringList codes, QObject* parent = nullptr)
        : QAbstractListModel(parent), codes_(std::move(codes)) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(codes_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList codes_;
};

} // namespace kestrine
