/*
 * Replaces the caller's list with one name for each index below the shell's joystick count, so a
 * position in the list is the shell's joystick index.
 */
#include "Runtime/Platform/iOS/JoystickNames.h"

#include "Classes/Corva/GameControllers.h"

namespace
{
constexpr size_t kJoystickNameBufferSize = 128;
} // namespace

void CorvaGetJoystickNames(dynamic_array<core::string>& names)
{
    names.clear();
    const int32_t count = GetJoystickCount();
    for (int32_t index = 0; index < count; ++index)
    {
        char name[kJoystickNameBufferSize];
        GetJoystickName(index, name, sizeof(name));
        names.push_back(core::string(name));
    }
}
