/*
 * Points the managed capture hooks at recorders and builds managed GUI content for the binding
 * tests. The record is one static object for the whole process, and neither installing nor
 * uninstalling the hooks clears it.
 */
#include "tests/Runtime/Mono/Bindings/GUITestClasses.h"

#include "Managed/CorvaEngine/IMGUI/GUIUtility.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Mono/Bindings/IMGUIBindings.h"

namespace GUIBindingTests
{
Calls& Recorded()
{
    static Calls s_Calls;
    return s_Calls;
}

namespace
{
void Capture(const char* name)
{
    // Name and hot control are stored before the possible exception, so a raising call is recorded
    // too and the two lists stay the same length.
    Recorded().trace.push_back(name);
    Recorded().hotControlSeen.push_back(GUIUtility_Internal_GetHotControl());
    if (Recorded().captureRaises)
        Nakri::RaiseArgumentException("capture failed");
}
} // namespace

void InstallCaptureRecording()
{
    CorvaEngine::GUIUtility::s_TakeCaptureHook = [] { Capture("TakeCapture"); };
    CorvaEngine::GUIUtility::s_RemoveCaptureHook = [] { Capture("RemoveCapture"); };
}

void UninstallCaptureRecording()
{
    CorvaEngine::GUIUtility::s_TakeCaptureHook = nullptr;
    CorvaEngine::GUIUtility::s_RemoveCaptureHook = nullptr;
}

CorvaEngine::GUIContent* GUIContent::New(const char* text, const char* tooltip, System::Object* image)
{
    CorvaEngine::GUIContent* content = CorvaEngine::GUIContent::New();
    // Null text stays a null string and does not become an empty one, so tests can pass either.
    content->m_Text = text != nullptr ? System::String::New(text) : nullptr;
    content->m_Tooltip = tooltip != nullptr ? System::String::New(tooltip) : nullptr;
    content->m_Image = static_cast<CorvaEngine::Texture*>(image);
    return content;
}
} // namespace GUIBindingTests
