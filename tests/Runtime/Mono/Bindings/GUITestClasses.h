#pragma once

// What the GUI binding tests record of the engine's calls into the managed
// GUI layer, through the capture hooks of GUIUtility, and a short way to
// make a script's GUI content.

#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Nakri
{
class ImageBuilder;
}

namespace GUIBindingTests
{
struct Calls
{
    std::vector<std::string> trace;
    // The hot control each capture call saw.
    std::vector<int32_t> hotControlSeen;
    bool captureRaises = false;
};
Calls& Recorded();
// Routes GUIUtility's capture hooks into the record; Uninstall clears them.
void InstallCaptureRecording();
void UninstallCaptureRecording();

using GUIStyle = CorvaEngine::GUIStyle;
using GUIStyleState = CorvaEngine::GUIStyleState;

struct GUIContent
{
    static CorvaEngine::GUIContent* New(const char* text, const char* tooltip, System::Object* image = nullptr);
};
} // namespace GUIBindingTests
