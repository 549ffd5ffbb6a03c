#pragma once

#include "Runtime/Core/Containers/String.h"

// The shell's listener of the session notifications: each one makes sure
// the analytics client exists (the first one creates it, and the client
// hears that same notification) and keeps the shell's copies of the build
// GUID text, the cloud user id the client resolved and the device id.
struct ShellSessionRecord
{
    core::string buildGuid;
    core::string cloudUserId;
    core::string deviceId;
};

void InstallShellSessionChangedHook();
void RemoveShellSessionChangedHook();
bool IsShellSessionChangedHookInstalled();
const ShellSessionRecord& GetShellSessionRecord();
