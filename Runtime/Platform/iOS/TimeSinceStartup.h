#pragma once

// Seconds since the system booted, with microsecond precision. The clock
// keeps running while the device sleeps and never goes backwards.
double GetTimeSinceBoot();

// Seconds since the first call, which records the base and returns 0.
double GetTimeSinceStartup();
