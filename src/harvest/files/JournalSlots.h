#pragma once

// The journal's bytes on disk: two files, BASE.0 and BASE.1. Each holds a
// header line "KESTRINE-JOURNAL 2 <generation>" and records, each a line
// "<number> <length> <sha1>" and its bytes; record 0 is a whole copy of the
// journal, every later record one change. A change is appended to the newest
// file (one write, whatever the journal holds), so a kill leaves the record
// whole or cut short, and a cut-short record is as if never written. When the
// changes outgrow the copy, a new copy goes to the other file as the next
// generation: a kill while it is written leaves that file cut short or
// empty, and the older one stands.
//
// The files are opened without following links; a link, a folder or an
// unreadable file where a journal file should be stops the journal with its
// name, while a file that a kill cut short is passed over for the other one.

#include "harvest/files/RunFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace kestrine {

enum class Durability;

class JournalSlots {
public:
    explicit JournalSlots(const QString& base);
    ~JournalSlots();

    struct Loaded {
        QList<QByteArray> records; // the copy, then the changes; none when there is no journal
        QString problem;           // why the journal cannot be used (naming its file); empty when it can
    };
    Loaded load();
    // Whether another object has changed the files since this one last read or wrote them.
    bool changedOnDisk() const;

    // Give 0 or the errno of the failure (then failedPath() names the file).
    int append(const QByteArray& change, Durability durability); // needs a loaded copy
    int rewrite(const QByteArray& copy, Durability durability);   // the next generation
    bool hasCopy() const;
    qint64 changeBytes() const; // appended since the copy
    qint64 copyBytes() const;
    QString failedPath() const { return failedPath_; }

    void clear(); // both files deleted, the older first; throws AppError

    QString slotPath(int slot) const;

private:
    struct Fingerprint;
    void remember();
    QString base_;
    quint64 generation_ = 0; // of the newest whole file; 0 when none
    quint64 nextRecord_ = 0;
    qint64 copyBytes_ = 0;
    qint64 copyEnd_ = 0;
    bool cutBack_ = false;   // bytes after the last whole record go before the next append
    RunFile writer_;         // the newest file, once written to
    QString failedPath_;
    std::unique_ptr<Fingerprint> seen_;
};

} // namespace kestrine
