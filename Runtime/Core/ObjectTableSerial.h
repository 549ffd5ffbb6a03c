#pragma once

#include <cstdint>

// Object tables made so far. A table starts its erase count again: a value
// kept beside an erase count is only good for the table of the same serial.
uint64_t GetObjectTableSerial();
