/*
 * Builds two lookup tables, one from Unicode case data and one from our own folding, and answers a
 * letter with the others filed under it. Each table is filled on the first call that needs it and
 * then kept, so the returned references stay valid. A letter without an entry gets a shared empty
 * list.
 */
#include "harvest/schedule/HiddenInitials.h"

#include "harvest/rules/TownNameFolding.h"

#include <QChar>
#include <QString>

#include <map>

namespace kestrine {
namespace {

using Table = std::map<char32_t, std::vector<char32_t>>;

const std::vector<char32_t>& Find(const Table& table, char32_t letter)
{
    static const std::vector<char32_t> none;
    const auto it = table.find(letter);
    return it == table.end() ? none : it->second;
}

bool Decomposes(char32_t c)
{
    const QString text = QString::fromUcs4(&c, 1);
    // Sizes are in UTF-16 units: é grows from one to two, ø stays at one.
    return text.normalized(QString::NormalizationForm_D).size() > text.size();
}

} // namespace

const std::vector<char32_t>& CaseFoldedApart(char32_t letter)
{
    static const Table table = [] {
        Table apart;
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (!QChar::isLetter(c))
                continue;
            const QString text = QString::fromUcs4(&c, 1);
            const std::u32string lower = text.toLower().toStdU32String();
            // İ lowers to i plus a combining dot, which is not what it case folds to, so it is
            // filed under the first of those characters, i.
            if (lower != text.toStdU32String() && text.toCaseFolded().toStdU32String() != lower)
                apart[lower.front()].push_back(c);
        }
        return apart;
    }();
    return Find(table, letter);
}

const std::vector<char32_t>& SpelledAlike(char32_t letter)
{
    static const Table table = [] {
        // The Latin letters, where our folding spells letters out.
        std::map<QString, std::vector<char32_t>> bySpelling;
        for (const auto& [first, last] : {std::pair<char32_t, char32_t>(0x80, 0x24F), {0x1E00, 0x1EFF}}) {
            for (char32_t c = first; c <= last; ++c) {
                if (!QChar::isLetter(c) || QChar::toCaseFolded(c) != c || Decomposes(c))
                    continue;
                const QString spelled = FoldTownName(QString::fromUcs4(&c, 1));
                if (spelled != QString::fromUcs4(&c, 1))
                    bySpelling[spelled].push_back(c);
            }
        }
        Table alike;
        // With ð and đ both grouped under "d", each lists the other; a letter alone in its group
        // gets no entry.
        for (const auto& [spelled, letters] : bySpelling)
            for (char32_t c : letters)
                for (char32_t other : letters)
                    if (other != c)
                        alike[c].push_back(other);
        return alike;
    }();
    return Find(table, letter);
}

} // namespace kestrine
