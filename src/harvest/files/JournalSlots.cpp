#include "harvest/files/JournalSlots.h"

#include "harvest/files/PartFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace kestrine {

namespace {

const QByteArray kMagic = "KESTRINE-JOURNAL";
const QByteArray kFormat = "2";

QByteArray Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

QByteArray Record(quint64 number, const QByteArray& bytes)
{
    return QByteArray::number(number) + ' ' + QByteArray::number(bytes.size()) + ' ' + Digest(bytes) + '\n' + bytes;
}

// What one file holds.
struct Slot {
    enum Kind { Absent, CutShort, Whole, Unusable } kind = Absent;
    quint64 generation = 0;
    QList<QByteArray> records;
    qint64 end = 0;        // of the last whole record
    qint64 copyBytes = 0;
    QString problem;
};

// Parses one record at `pos`: false when none is whole there.
bool NextRecord(const QByteArray& file, qint64& pos, quint64 number, QByteArray& bytes, bool& cut)
{
    const qsizetype newline = file.indexOf('\n', pos);
    if (newline < 0) {
        cut = true;
        return false;
    }
    const QList<QByteArray> fields = file.mid(pos, newline - pos).split(' ');
    bool numberOk = false;
    bool lengthOk = false;
    if (fields.size() != 3 || fields[0].toULongLong(&numberOk) != number || !numberOk)
        return false;
    const qint64 length = fields[1].toLongLong(&lengthOk);
    if (!lengthOk || length < 0)
        return false;
    if (newline + 1 + length > file.size()) {
        cut = true;
        return false;
    }
    bytes = file.mid(newline + 1, length);
    if (Digest(bytes) != fields[2])
        return false;
    pos = newline + 1 + length;
    return true;
}

Slot Parse(const QByteArray& file)
{
    Slot slot;
    const qsizetype newline = file.indexOf('\n');
    if (newline < 0) {
        // A header that a kill cut short, or nothing that is a journal.
        const bool prefix = file.startsWith(kMagic.left(file.size())) || file.startsWith(kMagic + ' ');
        slot.kind = prefix ? Slot::CutShort : Slot::Unusable;
        slot.problem = prefix ? QStringLiteral("its last write was cut short") : QStringLiteral("it is not a harvest journal");
        return slot;
    }
    const QList<QByteArray> header = file.left(newline).split(' ');
    bool generationOk = false;
    if (header.size() != 3 || header[0] != kMagic) {
        slot.kind = Slot::Unusable;
        slot.problem = QStringLiteral("it is not a harvest journal");
        return slot;
    }
    if (header[1] != kFormat) {
        slot.kind = Slot::Unusable;
        slot.problem = QStringLiteral("it was written by another version of the program");
        return slot;
    }
    slot.generation = header[2].toULongLong(&generationOk);
    if (!generationOk || slot.generation == 0) {
        slot.kind = Slot::Unusable;
        slot.problem = QStringLiteral("it is not a harvest journal");
        return slot;
    }
    qint64 pos = newline + 1;
    QByteArray bytes;
    bool cut = false;
    if (!NextRecord(file, pos, 0, bytes, cut)) {
        slot.kind = cut ? Slot::CutShort : Slot::Unusable;
        slot.problem = cut ? QStringLiteral("its last write was cut short") : QStringLiteral("its copy of the journal is damaged");
        return slot;
    }
    slot.kind = Slot::Whole;
    slot.copyBytes = bytes.size();
    slot.records.append(bytes);
    // The changes end at the first record that is not whole (a kill's cut).
    for (quint64 number = 1; NextRecord(file, pos, number, bytes, cut); ++number)
        slot.records.append(bytes);
    slot.end = pos;
    return slot;
}

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

struct JournalSlots::Fingerprint {
    struct One {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        bool operator==(const One& o) const
        {
            return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size
                   && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
        }
    };
    std::array<One, 2> files;

    static One Of(const QString& path)
    {
        One one;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            one = One{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
        return one;
    }
};

JournalSlots::JournalSlots(const QString& base) : base_(base), seen_(std::make_unique<Fingerprint>()) {}

JournalSlots::~JournalSlots() = default;

QString JournalSlots::slotPath(int slot) const
{
    return base_ + (slot % 2 ? QStringLiteral(".1") : QStringLiteral(".0"));
}

void JournalSlots::remember()
{
    for (int i = 0; i < 2; ++i)
        seen_->files[i] = Fingerprint::Of(slotPath(i));
}

bool JournalSlots::changedOnDisk() const
{
    for (int i = 0; i < 2; ++i)
        if (!(Fingerprint::Of(slotPath(i)) == seen_->files[i]))
            return true;
    return false;
}

JournalSlots::Loaded JournalSlots::load()
{
    writer_.close();
    generation_ = 0;
    nextRecord_ = 0;
    cutBack_ = false;
    Loaded loaded;
    std::array<Slot, 2> files;
    std::array<qint64, 2> sizes{0, 0};
    for (int i = 0; i < 2; ++i) {
        RunFile file;
        if (const int error = file.open(slotPath(i), O_RDONLY); error == ENOENT) {
            continue;
        } else if (error != 0) {
            loaded.problem = QStringLiteral("\"%1\": %2").arg(Shown(slotPath(i)), SystemReason(error));
            return loaded;
        }
        QByteArray bytes;
        if (const int error = file.readAll(bytes); error != 0) {
            loaded.problem = QStringLiteral("\"%1\": %2").arg(Shown(slotPath(i)), SystemReason(error));
            return loaded;
        }
        sizes[i] = bytes.size();
        if (bytes.isEmpty())
            files[i].kind = Slot::CutShort; // created, and killed before the first write
        else
            files[i] = Parse(bytes);
        files[i].problem = QStringLiteral("\"%1\": %2").arg(Shown(slotPath(i)), files[i].problem);
    }
    int newest = -1;
    for (int i = 0; i < 2; ++i)
        if (files[i].kind == Slot::Whole && (newest < 0 || files[i].generation > files[newest].generation))
            newest = i;
    // A file of another kind beside a whole one is what a kill leaves while
    // the next copy is written; without a whole one it is not the journal.
    if (newest < 0) {
        // An empty file is one created and killed before its first write; a
        // file cut short with no whole one beside it is no such kill's work.
        for (int i = 0; i < 2; ++i)
            if (files[i].kind == Slot::Unusable || (files[i].kind == Slot::CutShort && sizes[i] > 0))
                loaded.problem = files[i].problem;
        remember();
        return loaded;
    }
    const Slot& slot = files[newest];
    generation_ = slot.generation;
    nextRecord_ = quint64(slot.records.size());
    copyBytes_ = slot.copyBytes;
    copyEnd_ = slot.end;
    loaded.records = slot.records;
    remember();
    return loaded;
}

bool JournalSlots::hasCopy() const
{
    return generation_ > 0;
}

qint64 JournalSlots::changeBytes() const
{
    return writer_.isOpen() ? writer_.end() - copyEnd_ : 0;
}

qint64 JournalSlots::copyBytes() const
{
    return copyBytes_;
}

int JournalSlots::append(const QByteArray& change, Durability durability)
{
    const QString path = slotPath(int(generation_ % 2));
    failedPath_ = path;
    if (!writer_.isOpen()) {
        if (const int error = writer_.open(path, O_WRONLY); error != 0)
            return error;
        cutBack_ = true; // what follows the last whole record: a kill's cut, or padding
        writer_.setEnd(copyEnd_);
    }
    if (cutBack_) {
        if (const int error = writer_.truncate(writer_.end()); error != 0)
            return error;
        cutBack_ = false;
    }
    if (const int error = writer_.append(Record(nextRecord_, change)); error != 0) {
        cutBack_ = true;
        return error;
    }
    ++nextRecord_;
    if (durability == Durability::Synced)
        if (const int error = writer_.sync(); error != 0)
            return error;
    remember();
    return 0;
}

int JournalSlots::rewrite(const QByteArray& copy, Durability durability)
{
    const quint64 generation = generation_ + 1;
    const QString path = slotPath(int(generation % 2));
    failedPath_ = path;
    RunFile file;
    if (const int error = file.open(path, O_WRONLY | O_CREAT | O_TRUNC); error != 0)
        return error;
    if (const int error = file.append(kMagic + ' ' + kFormat + ' ' + QByteArray::number(generation) + '\n'
                                      + Record(0, copy));
        error != 0)
        return error;
    if (durability == Durability::Synced)
        if (const int error = file.sync(); error != 0)
            return error;
    writer_.close();
    generation_ = generation;
    nextRecord_ = 1;
    copyBytes_ = copy.size();
    copyEnd_ = file.end();
    cutBack_ = false;
    writer_.swap(file);
    remember();
    return 0;
}

void JournalSlots::clear()
{
    writer_.close();
    // The older file first: a kill in between leaves the newer one, never
    // brings an older one back.
    const int newer = int(generation_ % 2);
    RemoveFileIfPresent(slotPath(1 - newer));
    RemoveFileIfPresent(slotPath(newer));
    generation_ = 0;
    nextRecord_ = 0;
    remember();
}

} // namespace kestrine
