#pragma once

// Drops the shell's touch records at shutdown, so that nothing reads a
// touch of the last frame after the engine is gone.
void ReleasePlatformInputState();
