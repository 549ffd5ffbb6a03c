#pragma once

// Seconds since the first call, which records the base and returns 0. The
// clock counts time since boot, so it keeps running while the device sleeps.
double GetTimeSinceStartup();
