#pragma once

#include <cstdint>
#include <ctime>

class LinkraManager;
struct LinkraManagerDescription;

// The Linkra transport module. Nothing in the player opens a transport;
// the module registers its shutdown, which tears a manager down when one
// exists.

// Makes the process's manager: writes player-loop slot 70 and the
// transport's module pointer and subscribes the pause warning. Null, with
// an error, while one exists.
LinkraManager* LinkraCreate(const LinkraManagerDescription& description);
LinkraManager* GetLinkraManager();
// The module's cleanup: with a manager, clears slot 70 and the module
// pointer, unsubscribes the warning and frees the manager.
void LinkraShutdown();

// Seconds since start-up times 1000, truncated.
uint32_t LinkraMilliseconds();
// The next output of a xorshift128 generator seeded on first use from the
// calendar time in seconds.
uint32_t LinkraRandom();
// Where LinkraRandom reads the calendar time (null restores time()); the
// next LinkraRandom seeds again from it.
void SetLinkraCalendarClock(time_t (*clock)());

// The player-loop slot of the transport's per-frame entry.
constexpr int32_t kLinkraPlayerLoopSlot = 70;
