#include "harvest/files/HarvestJournal.h"
#include "harvest/files/CountryFiles.h"
#include "harvest/files/CountryOutput.h"
#include "harvest/files/JournalSlots.h"
#include "harvest/files/PartFiles.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

namespace kestrine {

namespace {

constexpr int kFormatVersion = 1;

struct Record {
    JournalEntry entry;
    bool committing = false;
};

// The whole journal. It is read afresh for every question and written whole
// for every change, so that several HarvestJournal objects of one folder agree.
struct Contents {
    QList<Record> records;      // in the order the countries were begun
    QStringList partialCurrent; // countries whose CODE.txt is a stopped harvest
    quint64 sequence = 0;       // of the copy it was read from

    qsizetype indexOf(const QString& code) const
    {
        for (qsizetype i = 0; i < records.size(); ++i)
            if (records[i].entry.countryCode == code)
                return i;
        return -1;
    }
    bool isEmpty() const { return records.isEmpty() && partialCurrent.isEmpty(); }
};

QJsonObject ToJson(const Record& r)
{
    return QJsonObject{
        {QStringLiteral("code"), r.entry.countryCode},
        {QStringLiteral("state"), QString::fromLatin1(r.entry.searchState.toBase64())},
        {QStringLiteral("partBytes"), double(r.entry.partBytes)},
        {QStringLiteral("towns"), r.entry.towns},
        {QStringLiteral("nextQuery"), r.entry.nextQuery},
        {QStringLiteral("stopped"), r.entry.stopped},
        {QStringLiteral("committing"), r.committing},
    };
}

QByteArray Serialize(const Contents& c)
{
    QJsonArray countries;
    for (const Record& r : c.records)
        countries.append(ToJson(r));
    const QJsonObject root{
        {QStringLiteral("version"), kFormatVersion},
        {QStringLiteral("countries"), countries},
        {QStringLiteral("partialCurrentFiles"), QJsonArray::fromStringList(c.partialCurrent)},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

struct HarvestJournal::Impl {
    explicit Impl(const QString& base) : path(base), copies(base) {}
    QString path;
    JournalSlots copies;

    [[noreturn]] void damaged(const QString& what) const
    {
        throw AppError(kJournalDamaged, kPartFileSource,
                       QStringLiteral("The harvest journal \"%1\" cannot be used: %2. Delete it to start "
                                      "unfinished harvests afresh.")
                           .arg(QDir::toNativeSeparators(path), what));
    }

    Record parseRecord(const QJsonValue& value) const
    {
        const QJsonObject o = value.toObject();
        Record r;
        r.entry.countryCode = o.value(QStringLiteral("code")).toString();
        const QJsonValue state = o.value(QStringLiteral("state"));
        const auto decoded = QByteArray::fromBase64Encoding(state.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        const double partBytes = o.value(QStringLiteral("partBytes")).toDouble(-1);
        if (r.entry.countryCode.isEmpty() || !state.isString() || !decoded || partBytes < 0)
            damaged(QStringLiteral("an entry lacks its country, search state or file length"));
        r.entry.searchState = *decoded;
        r.entry.partBytes = qint64(partBytes);
        r.entry.towns = o.value(QStringLiteral("towns")).toInt();
        r.entry.nextQuery = o.value(QStringLiteral("nextQuery")).toString();
        r.entry.stopped = o.value(QStringLiteral("stopped")).toBool();
        r.committing = o.value(QStringLiteral("committing")).toBool();
        return r;
    }

    Contents load() const
    {
        Contents c;
        const JournalSlots::Newest newest = copies.read();
        if (!newest.problem.isEmpty())
            damaged(newest.problem);
        if (newest.sequence == 0)
            return c;
        c.sequence = newest.sequence;
        const QByteArray& text = newest.bytes;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            damaged(parseError.errorString());
        const QJsonObject root = doc.object();
        if (root.value(QStringLiteral("version")).toInt() != kFormatVersion)
            damaged(QStringLiteral("it was written by another version of the program"));
        for (const QJsonValue& value : root.value(QStringLiteral("countries")).toArray())
            c.records.append(parseRecord(value));
        for (const QJsonValue& value : root.value(QStringLiteral("partialCurrentFiles")).toArray())
            c.partialCurrent.append(value.toString());
        return c;
    }

    // The journal of a folder with nothing unfinished is no file at all. The
    // journal of a search is not forced to disk (that would cost the run more
    // than the search); the changes that guard the country files are.
    void save(const Contents& c, Durability durability = Durability::Flushed) const
    {
        if (c.isEmpty()) {
            copies.clear();
            return;
        }
        if (const int error = copies.write(Serialize(c), c.sequence + 1, durability); error != 0) {
            throw AppError(kJournalWriteFailed, kPartFileSource,
                           QStringLiteral("Cannot write the harvest journal \"%1\": %2. Make room on the "
                                          "disk or check that the output folder allows changes.")
                               .arg(QDir::toNativeSeparators(copies.slotPath(c.sequence + 1)),
                                    QString::fromLocal8Bit(std::strerror(error))));
        }
        FolderStepDone();
    }
};

HarvestJournal::HarvestJournal(const QString& folder)
    : d(std::make_unique<Impl>(FolderWithSeparator(folder) + QStringLiteral(".kestrine-journal")))
{
}

HarvestJournal::~HarvestJournal() = default;

QString HarvestJournal::path() const
{
    return d->path;
}

QList<JournalEntry> HarvestJournal::unfinished() const
{
    QList<JournalEntry> entries;
    for (const Record& r : d->load().records)
        if (!r.committing)
            entries.append(r.entry);
    return entries;
}

std::optional<JournalEntry> HarvestJournal::entry(const QString& countryCode) const
{
    const Contents c = d->load();
    const qsizetype i = c.indexOf(countryCode);
    if (i < 0 || c.records[i].committing)
        return std::nullopt;
    return c.records[i].entry;
}

void HarvestJournal::put(const JournalEntry& entry)
{
    Contents c = d->load();
    const qsizetype i = c.indexOf(entry.countryCode);
    if (i < 0)
        c.records.append(Record{entry});
    else
        c.records[i] = Record{entry};
    d->save(c);
}

void HarvestJournal::remove(const QString& countryCode)
{
    Contents c = d->load();
    const qsizetype i = c.indexOf(countryCode);
    if (i < 0)
        return;
    c.records.removeAt(i);
    d->save(c);
}

bool HarvestJournal::currentFileIsPartial(const QString& countryCode) const
{
    return d->load().partialCurrent.contains(countryCode);
}

void HarvestJournal::setCurrentFileIsPartial(const QString& countryCode, bool partial)
{
    Contents c = d->load();
    if (c.partialCurrent.contains(countryCode) == partial)
        return;
    if (partial)
        c.partialCurrent.append(countryCode);
    else
        c.partialCurrent.removeAll(countryCode);
    d->save(c, Durability::Synced);
}

void HarvestJournal::beginCommit(const QString& countryCode)
{
    Contents c = d->load();
    qsizetype i = c.indexOf(countryCode);
    if (i < 0) {
        JournalEntry entry;
        entry.countryCode = countryCode;
        c.records.append(Record{entry});
        i = c.records.size() - 1;
    }
    c.records[i].committing = true;
    d->save(c, Durability::Synced);
}

void HarvestJournal::finishCommit(const QString& countryCode)
{
    Contents c = d->load();
    const qsizetype i = c.indexOf(countryCode);
    if (i >= 0)
        c.records.removeAt(i);
    c.partialCurrent.removeAll(countryCode);
    d->save(c, Durability::Synced);
}

QStringList HarvestJournal::interruptedCommits() const
{
    QStringList codes;
    for (const Record& r : d->load().records)
        if (r.committing)
            codes.append(r.entry.countryCode);
    return codes;
}

} // namespace kestrine
