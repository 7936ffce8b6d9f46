#pragma once

#include <QString>

namespace kestrine {

// What a program finds when it starts on the settings store. A store that is not a
// database (garbage, cut short) is never used nor written over: it is renamed beside
// itself, kept for the user, and the program starts with default settings. A store that
// another program keeps locked is waited for a short while only; after that this
// session neither reads nor writes it, so nothing stored is replaced by defaults.
struct StoreCondition {
    // Unusable: damaged, and it could not be moved away either.
    enum class State { Ready, SetAside, Held, Unusable };
    State state = State::Ready;
    QString reason;       // SQLite's words for a damaged or held store
    QString setAsidePath; // where a damaged store was moved (SetAside)
    bool canBeSaved() const { return state == State::Ready || state == State::SetAside; }
};

StoreCondition CheckStoreAtStart(const QString& storePath, int waitMs);

} // namespace kestrine
