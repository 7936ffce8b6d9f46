/*
 * Keeps a running CRC-32 with zlib, each piece continuing from the checksum of those before it, so
 * the way the bytes are split does not change the result.
 */
#include "harvest/files/PartHash.h"

#include <zlib.h>

namespace kestrine {

void PartHash::add(const QByteArray& bytes)
{
    // zlib takes at most 4 GiB per call.
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype n = std::min<qsizetype>(bytes.size() - done, 1 << 30);
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(bytes.constData() + done), uInt(n));
        done += n;
    }
}

QString PartHash::text() const
{
    return QStringLiteral("crc32:%1").arg(qulonglong(crc_), 8, 16, QLatin1Char('0'));
}

} // namespace kestrine
