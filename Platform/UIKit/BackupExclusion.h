#pragma once

#include <cstdint>

// Sets or removes the attribute that keeps a file out of device backups
// (an extended attribute in the "user." namespace). Acts only when the mask
// selects flag 1 or 8 and either the value holds one of them or the mask
// selects 8; answers whether that worked (false where the file system
// refuses the attribute), and true when there was nothing to do.
bool SetFileFlagsIOS(const char* path, uint32_t mask, uint32_t value);
