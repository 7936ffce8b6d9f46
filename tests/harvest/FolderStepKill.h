#pragma once

// A kill at the n-th change of the folder: installed with SetFolderStepHook,
// it throws KilledAtStep when the count set in g_stepsLeft runs out.

namespace kestrine::test {

struct KilledAtStep {};

inline int g_stepsLeft = -1; // -1: never

inline void KillWhenDue()
{
    if (g_stepsLeft > 0 && --g_stepsLeft == 0)
        throw KilledAtStep{};
}

} // namespace kestrine::test
