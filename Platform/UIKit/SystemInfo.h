#pragma once

namespace systeminfo
{
// The number of processors the system reports, queried once and kept.
int GetProcessorCount();

// Makes GetProcessorCount answer count; 0 or less returns to the system's
// answer. For tests of code that sizes itself by the processor count.
void SetProcessorCountOverride(int count);
} // namespace systeminfo
