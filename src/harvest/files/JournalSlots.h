#pragma once

// Bytes that replace each other atomically without a rename: two files,
// BASE.0 and BASE.1, written in turn, each a header line
// "KESTRINE-JOURNAL 1 <sequence> <length> <sha1>" and the bytes. Reading takes
// the newest whole one, so a kill in the middle of a write leaves the one
// before. A file rewritten in place costs microseconds; a rename over a file
// costs milliseconds on ext4, which forces the new data out first.

#include "harvest/files/PartFiles.h"

#include <QByteArray>
#include <QString>

namespace kestrine {

class JournalSlots {
public:
    explicit JournalSlots(const QString& base) : base_(base) {}

    struct Newest {
        QByteArray bytes;      // empty when there is no journal
        quint64 sequence = 0;  // 0 when there is no journal
        QString problem;       // why files that exist hold no whole copy
    };
    Newest read() const;
    // Writes `bytes` as copy number `sequence` (the newest read plus one).
    // Gives 0 or the errno of the failure.
    int write(const QByteArray& bytes, quint64 sequence, Durability durability) const;
    void clear() const; // both files deleted; throws AppError

    QString slotPath(quint64 sequence) const;

private:
    QString base_;
};

} // namespace kestrine
