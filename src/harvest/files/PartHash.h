#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// A checksum of a .part file's bytes that grows with the file: each write adds
// its bytes, so a search costs the same however long the file is. It tells a
// file whose bytes were replaced (same length, other bytes) from the one the
// journal recorded; it is no defence against someone who wants to fool it.
class PartHash {
public:
    void add(const QByteArray& bytes);
    QString text() const; // "crc32:" and 8 hex digits
private:
    unsigned long crc_ = 0;
};

} // namespace kestrine
