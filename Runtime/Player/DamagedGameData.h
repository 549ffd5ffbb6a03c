#pragma once

#include <string>

// Bad data met once the game runs (a scene that cannot be opened, a resource
// the game cannot do without): the player cannot go on and stops with the
// reason and exit status 1, as when the data archive itself is damaged at
// start-up. Any thread may report; the first reason is the one kept.
void ReportDamagedGameData(const char* reason);
bool HasDamagedGameData();
std::string GetDamagedGameDataReason();
// For tests: forgets a reported reason.
void ResetDamagedGameData();

// Ends the process at once with status 1, after the reason and what is
// buffered of the output: for a damaged-data failure found where the
// program cannot unwind (an unhandled script exception it caused).
[[noreturn]] void EndForDamagedGameData();
