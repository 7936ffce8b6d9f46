/*
 * Stores a block of bytes in two files that take turns, chosen by whether the sequence number is
 * odd or even. Writing copy n therefore leaves copy n-1 untouched in the other file. read() parses
 * both files, checks length and digest, and takes the whole copy with the highest number. The
 * caller must number the next write one higher than what read() gave, or it would overwrite the
 * copy it relies on.
 */
#include "harvest/files/JournalSlots.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrine {

namespace {

const QByteArray kMagic = "KESTRINE-JOURNAL";
const QByteArray kFormat = "1";

QByteArray Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// One file's copy, or a reason why it holds none.
struct Copy {
    bool whole = false;
    quint64 sequence = 0;
    QByteArray bytes;
    QString problem;
};

// Checks the magic word before the format, so that a foreign file and one of another format get
// different messages.
Copy Parse(const QByteArray& file)
{
    Copy copy;
    const qsizetype newline = file.indexOf('\n');
    const QList<QByteArray> header = file.left(newline).split(' ');
    if (newline < 0 || header.size() != 5 || header[0] != kMagic) {
        copy.problem = QStringLiteral("it is not a harvest journal");
        return copy;
    }
    if (header[1] != kFormat) {
        copy.problem = QStringLiteral("it was written by another version of the program");
        return copy;
    }
    bool sequenceOk = false;
    bool lengthOk = false;
    copy.sequence = header[2].toULongLong(&sequenceOk);
    const qsizetype length = header[3].toLongLong(&lengthOk);
    // Takes just the stated length, because a shorter copy written over a longer one leaves old
    // bytes behind it. If the file ends early, fewer bytes come back and the size test below
    // fails.
    copy.bytes = file.mid(newline + 1, length);
    if (!sequenceOk || !lengthOk || copy.bytes.size() != length || Digest(copy.bytes) != header[4]) {
        copy.problem = QStringLiteral("its last write was cut short");
        return copy;
    }
    copy.whole = true;
    return copy;
}

} // namespace

// Copy 7 goes to ".1" and copy 8 to ".0".
QString JournalSlots::slotPath(quint64 sequence) const
{
    return base_ + (sequence % 2 ? QStringLiteral(".1") : QStringLiteral(".0"));
}

JournalSlots::Newest JournalSlots::read() const
{
    Newest newest;
    for (quint64 slot = 0; slot < 2; ++slot) {
        QByteArray file;
        if (const int error = ReadWholeFile(slotPath(slot), file); error == ENOENT) {
            continue;
        } else if (error != 0) {
            newest.problem = QString::fromLocal8Bit(std::strerror(error));
            continue;
        }
        const Copy copy = Parse(file);
        if (!copy.whole)
            newest.problem = copy.problem;
        else if (copy.sequence > newest.sequence)
            newest = Newest{copy.bytes, copy.sequence, QString()};
    }
    // A problem is reported only when neither file gave a whole copy.
    if (newest.sequence > 0)
        newest.problem.clear(); // the other copy may be one that a kill cut short
    return newest;
}

int JournalSlots::write(const QByteArray& bytes, quint64 sequence, Durability durability) const
{
    const QByteArray file = kMagic + ' ' + kFormat + ' ' + QByteArray::number(sequence) + ' '
                            + QByteArray::number(bytes.size()) + ' ' + Digest(bytes) + '\n' + bytes;
    // Rewritten in place, not truncated: the header's length says where the copy ends.
    const int fd = ::open(QFile::encodeName(slotPath(sequence)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    // pwrite may take fewer bytes than offered, so the loop continues at the offset reached; an
    // interrupted call is repeated.
    for (qsizetype done = 0; done < file.size() && error == 0;) {
        const ssize_t n = ::pwrite(fd, file.constData() + done, size_t(file.size() - done), done);
        if (n >= 0)
            done += n;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && durability == Durability::Synced && ::fdatasync(fd) != 0)
        error = errno;
    // The descriptor is closed on failure too, and the first error is the one reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

void JournalSlots::clear() const
{
    RemoveFileIfPresent(slotPath(0));
    RemoveFileIfPresent(slotPath(1));
}

} // namespace kestrine
