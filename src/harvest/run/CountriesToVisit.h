#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrine {

// The countries a run visits, in order. The walk asks about each one only when
// it reaches it, so a tick changed while the run goes on still counts.
class CountriesToVisit {
public:
    virtual ~CountriesToVisit() = default;
    virtual int count() const = 0;
    virtual QString code(int index) const = 0;
    virtual bool ticked(int index) const = 0;
};

// Given codes, in order, each ticked unless told otherwise: the command line's
// list, and the one of benchmarks and tests.
class CodeList final : public CountriesToVisit {
public:
    CodeList() = default;
    explicit CodeList(const QStringList& codes)
    {
        for (const QString& code : codes)
            append(code);
    }

    void append(const QString& code, bool ticked = true) { entries_.append({code, ticked}); }
    void setTicked(int index, bool ticked) { entries_[index].ticked = ticked; }

    int count() const override { return int(entries_.size()); }
    QString code(int index) const override { return entries_.at(index).code; }
    bool ticked(int index) const override { return entries_.at(index).ticked; }

private:
    struct Entry {
        QString code;
        bool ticked;
    };
    QList<Entry> entries_;
};

} // namespace kestrine
