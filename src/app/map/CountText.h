#pragma once

// A count as the map's lines show it, thousands grouped ("194,044"), whatever the locale.

#include <QLocale>
#include <QString>

namespace kestrine {

inline QString CountText(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

} // namespace kestrine
