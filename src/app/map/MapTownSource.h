#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace kestrine {

class ResultsModel;

// The towns a map shows: the output folder's harvest (its country files, each
// read with its own template, as the export reads them) and on top the rows
// that the running harvest adds to the results list. A country that has rows
// in the list is shown from the list only, so no town is shown twice.
// Town i of the source: the folder's towns first, then the list's rows.
class MapTownSource : public QObject {
    Q_OBJECT
public:
    explicit MapTownSource(ResultsModel* results, QObject* parent = nullptr);
    ~MapTownSource() override; // waits for a reading in progress

    // Country names for the folder's codes (the list shows names).
    void setCountryNames(std::function<QString(const QString& code)> name);
    // Reads the folder's files anew on a thread of their own; the last reading
    // stays until then. settle: the list's rows so far have reached the files (a
    // run has ended), so they give way to the files when the reading arrives.
    void readFolder(const QString& folder, const QString& fallbackTemplate, bool settle);
    bool reading() const { return readsInFlight_ > 0; }

    struct Town {
        double longitude;
        double latitude;
        double altitude;
        QString countryName;
    };
    int size() const;
    Town town(int i) const;
    QString tooltip(int i) const;

    int folderTowns() const { return int(visibleFolder_.size()); }
    int listTowns() const;
    int folderFiles() const;
    QString folder() const;
    // What the map shows, for the Map tab.
    QString description() const;

signals:
    void reset();                       // any town may have changed
    void appended(int first, int last); // towns added at the end
    void described();                   // description() changed

private:
    struct Snapshot;
    void rowsAdded(int first, int last);
    void listReset();
    void showSnapshot(std::shared_ptr<const Snapshot> snapshot, int settleAt, quint64 listGeneration);
    void rebuildVisible();
    QString countryNameOf(const QString& code) const;

    ResultsModel* results_;
    std::function<QString(const QString&)> name_;
    std::shared_ptr<const Snapshot> snapshot_;
    std::vector<int> visibleFolder_; // indexes into the snapshot's towns
    QSet<QString> listCountries_;    // names of the countries with rows in the list
    int settled_ = 0;                // rows before this one are in the files
    quint64 listGeneration_ = 0;     // of the list's resets
    quint64 readGeneration_ = 0;
    int readsInFlight_ = 0;
    std::vector<QThread*> readers_;
    std::shared_ptr<std::atomic<bool>> stopReading_;
};

} // namespace kestrine
