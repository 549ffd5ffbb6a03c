#pragma once

// Whether a graphics device exists. No device is created in this build yet:
// whatever creates one (and a test standing in for it) says so here.
bool IsGfxDevice();
void SetGfxDeviceInstalled(bool installed);
