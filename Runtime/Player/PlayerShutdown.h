#pragma once

// The end of a run. PlayerSendQuitMessage lets scripts see the quit coming;
// PlayerCleanup tears the engine down in its fixed order, after which the
// shell calls PlayerCleanupRuntime (PlayerStartup.h). Every step tolerates
// what was never made, so a failed start-up is torn down the same way.

// True when the quit goes ahead: always when forced, otherwise unless a
// script receiving "OnApplicationQuit" took both quit requests back.
bool PlayerSendQuitMessage(bool forced);
// False (the engine still running, pause state 0) when the quit is refused.
bool PlayerCleanup(bool forced);
void CleanupEngine();
// Destroys every object: scene roots first, then the behaviours' teardown
// in execution order, the rest, the managers from slot 27 down and
// PlayerSettings last.
void CleanupAllObjects();
