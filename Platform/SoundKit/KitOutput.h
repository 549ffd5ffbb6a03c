#pragma once

#include "Platform/SoundKit/KitObjects.h"

namespace soundkit
{
// Where mixed blocks go. Outputs with a thread of their own mix under the kit
// lock, one block at a time.
class Output
{
public:
    virtual ~Output() = default;
    virtual FMOD_RESULT Open(int driver) = 0;
    virtual void Close() = 0;
    // Called from System::update: whether the device went away.
    virtual bool Disconnected() { return false; }
};

Output* CreateNoSoundOutput(SystemImpl& system);
Output* CreateOpenALOutput(SystemImpl& system);
void DestroyOutput(Output* output);

// The OpenAL device list ("Generic Software" and the like); empty without devices.
void EnumerateOpenALDrivers(KitVector<DriverInfo>& drivers);
FMOD_GUID DriverGuid(const std::string& name);
} // namespace soundkit
