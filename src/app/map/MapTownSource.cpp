/*
 * Joins two sets of towns under one index: those read from the folder's files, and the rows of the
 * results list from settled_ on. A reader thread fills a Snapshot and posts it to the source's
 * thread, where showSnapshot() swaps it in; the members are changed on that thread only.
 * visibleFolder_ leaves out folder towns whose country has unsettled rows, so it must be rebuilt
 * whenever the snapshot, the list's countries or the country names change. Two generation counters
 * tell whether a reading that arrives is still the newest and whether the list was reset
 * meanwhile.
 */
#include "app/map/MapTownSource.h"

#include "app/map/CountText.h"
#include "app/map/TownTooltip.h"
#include "harvest/rules/NumberRules.h"
#include "harvest/model/ResultsModel.h"
#include "harvest/export/CountryFolderReader.h"
#include "harvest/files/PartFiles.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>

namespace kestrine {

// What one reading of the folder found. The reader thread alone fills it; once posted it is held
// as const and replaced whole, so the indexes in visibleFolder_ fit just the snapshot they were
// built from.
struct MapTownSource::Snapshot {
    struct FolderTown {
        QString code;
        QString region;
        QString town;
        double latitude;
        double longitude;
        double altitude; // NaN when the template has none
    };
    QString folder;
    std::vector<FolderTown> towns;
    QSet<QString> codes;
    QSet<QString> partialCodes; // files that a stop left with the towns so far
    QString problem; // why nothing could be read, for the tab
};

namespace {

QString Count(qint64 n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(CountText(n), QLatin1String(n == 1 ? one : many));
}

} // namespace

MapTownSource::MapTownSource(ResultsModel* results, QObject* parent)
    : QObject(parent), results_(results), snapshot_(std::make_shared<Snapshot>()),
      stopReading_(std::make_shared<std::atomic<bool>>(false))
{
    connect(results_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsAdded(first, last); });
    connect(results_, &QAbstractItemModel::modelReset, this, &MapTownSource::listReset);
    connect(results_, &QAbstractItemModel::rowsRemoved, this, &MapTownSource::listReset);
    // Takes in the rows already there. An empty list gives last = -1, on which rowsAdded() returns
    // at once.
    rowsAdded(0, results_->rowCount() - 1);
}

MapTownSource::~MapTownSource()
{
    *stopReading_ = true;
    // The readers post to this, so each must end before the members go. The flag set above makes
    // their progress callback return false, which shortens the wait.
    for (QThread* reader : readers_) {
        reader->wait();
        delete reader;
    }
}

void MapTownSource::setCountryNames(std::function<QString(const QString&)> name)
{
    name_ = std::move(name);
    codeByName_.clear();
    // Folder towns are hidden by country name, so new names can change which of them show.
    rebuildVisible();
    emit reset();
}

void MapTownSource::setCountryCodes(std::function<QString(const QString&)> code)
{
    code_ = std::move(code);
    codeByName_.clear();
    emit reset();
}

// Keeps each answer of code_, an empty one too, so a name is looked up once until one of the two
// functions is replaced.
QString MapTownSource::countryCodeOf(const QString& name) const
{
    if (!code_)
        return {};
    auto found = codeByName_.constFind(name);
    if (found == codeByName_.constEnd())
        found = codeByName_.insert(name, code_(name));
    return found.value();
}

QString MapTownSource::countryNameOf(const QString& code) const
{
    const QString name = name_ ? name_(code) : QString();
    return name.isEmpty() ? code : name;
}

int MapTownSource::size() const
{
    return folderTowns() + listTowns();
}

// The rows not yet counted as being in the files, never below 0.
int MapTownSource::listTowns() const
{
    return std::max(0, results_->rowCount() - settled_);
}

int MapTownSource::folderTownsInFiles() const
{
    return int(snapshot_->towns.size());
}

int MapTownSource::folderFiles() const
{
    return int(snapshot_->codes.size());
}

QString MapTownSource::folder() const
{
    return snapshot_->folder;
}

MapTownSource::Town MapTownSource::town(int i) const
{
    if (i < folderTowns()) {
        const Snapshot::FolderTown& t = snapshot_->towns[size_t(visibleFolder_[size_t(i)])];
        return {t.longitude, t.latitude, t.altitude, countryNameOf(t.code), t.code,
                snapshot_->partialCodes.contains(t.code)};
    }
    // Past the folder's towns, i counts rows from settled_: with 3 folder towns shown and settled_
    // 10, town 5 is row 10 + 5 - 3 = 12.
    const ResultsModel::Coordinates c = results_->coordinates(settled_ + i - folderTowns());
    const QString name = results_->countryName(c.country);
    return {c.longitude, c.latitude, c.altitude, name, countryCodeOf(name), false};
}

QString MapTownSource::tooltip(int i) const
{
    if (i >= folderTowns())
        return TownTooltip(*results_, settled_ + i - folderTowns());
    const Snapshot::FolderTown& t = snapshot_->towns[size_t(visibleFolder_[size_t(i)])];
    const QChar separator = results_->decimalSeparator();
    QString text = TownTooltipText(t.town, t.region, countryNameOf(t.code), NumberText(t.latitude, separator),
                                   NumberText(t.longitude, separator),
                                   std::isnan(t.altitude) ? QString() : NumberText(t.altitude, separator));
    if (snapshot_->partialCodes.contains(t.code))
        text += QStringLiteral("\nPartial: the harvest of %1 was stopped; Start continues it").arg(countryNameOf(t.code));
    return text;
}

QString MapTownSource::description() const
{
    // What the files hold and what the run holds, whichever of them the map
    // shows for a country that is in both.
    QString text = snapshot_->problem;
    if (text.isEmpty()) {
        text = QStringLiteral("The output folder's harvest: %1 in %2")
                   .arg(Count(folderTownsInFiles(), "town", "towns"),
                        Count(folderFiles(), "country file", "country files"));
        if (!snapshot_->partialCodes.isEmpty())
            text += QStringLiteral(" (%1 partial)").arg(snapshot_->partialCodes.size());
    }
    if (listTowns() > 0) {
        text += QStringLiteral(", and %1 of the results list").arg(Count(listTowns(), "town", "towns"));
        // With 100 towns in the files and 80 of them shown, the list stands in for 20.
        if (folderTowns() < folderTownsInFiles())
            text += QStringLiteral(", shown in place of %1 of the files")
                        .arg(Count(folderTownsInFiles() - folderTowns(), "town", "towns"));
    }
    if (reading())
        text += QStringLiteral(" (reading the folder\u2026)");
    return text;
}

void MapTownSource::rowsAdded(int first, int last)
{
    if (last < first)
        return;
    // The model already counts the new rows here: 2 rows appended to 5 make 7, so first must be 7
    // - 2 = 5. Any other value means that older rows have moved and their town numbers no longer
    // hold.
    if (first != results_->rowCount() - (last - first + 1)) { // not an append: start again
        listReset();
        return;
    }
    bool hides = false;
    for (int row = std::max(first, settled_); row <= last; ++row) {
        const QString name = results_->countryName(results_->coordinates(row).country);
        if (!listCountries_.contains(name)) {
            listCountries_.insert(name);
            // Rebuilds for any new country while folder towns are shown, even if the folder has
            // none of that country.
            hides = hides || !visibleFolder_.empty();
        }
    }
    if (hides) {
        // The folder's towns of that country give way to the list's.
        rebuildVisible();
        emit reset();
    } else {
        // Row r is town folderTowns() + r - settled_. With 3 folder towns and settled_ 10, base is
        // -7, and rows 12 to 13 are announced as towns 5 to 6.
        const int base = folderTowns() - settled_;
        emit appended(base + std::max(first, settled_), base + last);
    }
    emit described();
}

// Starts over with every row on top of the files. The new listGeneration_ stops a reading already
// under way from settling rows by a count taken before the reset.
void MapTownSource::listReset()
{
    ++listGeneration_;
    settled_ = 0;
    listCountries_.clear();
    for (int row = 0; row < results_->rowCount(); ++row)
        listCountries_.insert(results_->countryName(results_->coordinates(row).country));
    rebuildVisible();
    emit reset();
    emit described();
}

void MapTownSource::rebuildVisible()
{
    visibleFolder_.clear();
    visibleFolder_.reserve(snapshot_->towns.size());
    // Compares names, since the list knows countries by name; testing for an empty list first
    // saves a name lookup per town.
    for (size_t i = 0; i < snapshot_->towns.size(); ++i)
        if (listCountries_.isEmpty() || !listCountries_.contains(countryNameOf(snapshot_->towns[i].code)))
            visibleFolder_.push_back(int(i));
}

// Starts a reader and returns at once. Readings may overlap: each raises readGeneration_, and just
// the newest one's result is shown, whatever order they end in.
void MapTownSource::readFolder(const QString& folder, const QString& fallbackTemplate, bool settle)
{
    const quint64 generation = ++readGeneration_;
    // The row count is taken now, so rows added while the files are read stay on top; -1 means
    // that nothing settles.
    const int settleAt = settle ? results_->rowCount() : -1;
    const quint64 listGeneration = listGeneration_;
    ++readsInFlight_;
    emit described();
    // The reader holds its own share of the flag and can test it without going through this.
    const auto stop = stopReading_;
    QThread* reader = QThread::create([this, folder, fallbackTemplate, generation, settleAt, listGeneration, stop] {
        auto snapshot = std::make_shared<Snapshot>();
        snapshot->folder = folder;
        if (FindCountryFiles(folder).isEmpty()) {
            snapshot->problem = QStringLiteral("The output folder holds no country files yet");
        } else {
            // An error drops the towns read so far: the snapshot then holds the folder and the
            // problem text alone.
            try {
                ReadCountryFolder({folder, {fallbackTemplate}, [stop](qint64, qint64) { return !*stop; }},
                                  [&snapshot, &folder](const QString& fileCode, const ReadTown& town) {
                                      // Tests for a partial file once per file, at its first town,
                                      // because the code is in codes from then on.
                                      if (!snapshot->codes.contains(fileCode) && CurrentFileIsPartial(folder, fileCode))
                                          snapshot->partialCodes.insert(fileCode);
                                      snapshot->codes.insert(fileCode);
                                      // A country code of the town's own goes before the file's; a
                                      // missing altitude becomes NaN, which tooltip() shows as
                                      // empty.
                                      snapshot->towns.push_back(
                                          {town.countryCode.value_or(fileCode), town.region, town.town,
                                           town.latitude, town.longitude,
                                           town.altitude.value_or(std::numeric_limits<double>::quiet_NaN())});
                                  });
            } catch (const AppError& error) {
                *snapshot = Snapshot{folder, {}, {}, {}, QStringLiteral("The output folder could not be read: ")
                                                            + error.description()};
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, snapshot, generation, settleAt, listGeneration] {
                // An outdated reading counts down too, or reading() would stay true.
                --readsInFlight_;
                if (generation == readGeneration_)
                    showSnapshot(snapshot, settleAt, listGeneration);
                emit described();
            },
            Qt::QueuedConnection);
    });
    readers_.push_back(reader);
    // Runs on the source's thread, so readers_ needs no lock. A reader still listed when the
    // source goes is deleted by the destructor instead.
    connect(reader, &QThread::finished, this, [this, reader] {
        readers_.erase(std::remove(readers_.begin(), readers_.end(), reader), readers_.end());
        reader->deleteLater();
    });
    reader->start();
}

void MapTownSource::showSnapshot(std::shared_ptr<const Snapshot> snapshot, int settleAt, quint64 listGeneration)
{
    snapshot_ = std::move(snapshot);
    // The rows of the run that has ended are in the files now; a list emptied
    // or refilled since then keeps its rows on top.
    if (settleAt >= 0 && listGeneration == listGeneration_) {
        // With settleAt 10 and 12 rows now, rows 0 to 9 give way to the files and rows 10 and 11
        // stay on top; listCountries_ is refilled from those two.
        settled_ = std::min(settleAt, results_->rowCount());
        listCountries_.clear();
        for (int row = settled_; row < results_->rowCount(); ++row)
            listCountries_.insert(results_->countryName(results_->coordinates(row).country));
    }
    // Comes after the new snapshot and countries are set, as it reads both.
    rebuildVisible();
    emit reset();
}

} // namespace kestrine
