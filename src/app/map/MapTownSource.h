#pragma once

#include <QObject>
#include <QHash>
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

    // Country names for the folder's codes (the list shows names), and codes
    // for the list's names (a town's colour follows its country's code).
    void setCountryNames(std::function<QString(const QString& code)> name);
    void setCountryCodes(std::function<QString(const QString& name)> code);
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
        QString countryCode; // empty when the list's name has no code
        bool partial;        // from a stopped country's partial file
    };
    int size() const;
    Town town(int i) const;
    QString tooltip(int i) const;

    int folderTowns() const { return int(visibleFolder_.size()); } // shown (not given way to the list)
    int folderTownsInFiles() const;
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
    QString countryCodeOf(const QString& name) const;

    ResultsModel* results_;
    std::function<QString(const QString&)> name_;
    std::function<QString(const QString&)> code_;
    mutable QHash<QString, QString> codeByName_; // what code_ gave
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
