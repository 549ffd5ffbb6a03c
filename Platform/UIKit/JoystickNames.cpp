/*
 * Keeps one process-wide copy of the published names; publishing replaces it and readers receive
 * copies of their own.
 */
#include "Platform/UIKit/JoystickNames.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr size_t kJoystickNameBufferSize = 128;

std::vector<std::string>& ControllerNames()
{
    static std::vector<std::string> names;
    return names;
}
} // namespace

void PublishJoystickNames(const char* const* names, int32_t count)
{
    std::vector<std::string>& controllers = ControllerNames();
    controllers.clear();
    // A null list publishes no controllers, whatever the count.
    if (names == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        controllers.emplace_back(names[i] != nullptr ? names[i] : "");
}

void CorvaGetJoystickNames(dynamic_array<core::string>& names)
{
    names.clear();
    // One byte of the 128 is left for a terminator: a 200-byte name yields its first 127 bytes, a
    // shorter one is whole.
    for (const std::string& name : ControllerNames())
        names.push_back(core::string(name.data(), std::min(name.size(), kJoystickNameBufferSize - 1)));
}
