#pragma once

// Stand-ins, in the engine assembly, for the managed GUI classes whose own
// forms come with the managed GUI layer: they record what the engine calls.

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Nakri
{
class ImageBuilder;
}
namespace System
{
class String;
}

namespace GUIBindingTests
{
struct Calls
{
    std::vector<std::string> trace;
    // The hot control each capture call saw.
    std::vector<int32_t> hotControlSeen;
    bool captureRaises = false;
    bool handleExceptions = false;
};
Calls& Recorded();

// A script's GUI content.
class GUIContent : public System::Object
{
    NAKRI_CLASS(GUIContent, System::Object)

public:
    static GUIContent* New(const char* text, const char* tooltip, System::Object* image = nullptr);

    System::String* m_Text = nullptr;
    System::Object* m_Image = nullptr;
    System::String* m_Tooltip = nullptr;
};

// A pointer-holding shell: the native record's address first.
class GUIStyle : public System::Object
{
    NAKRI_CLASS(GUIStyle, System::Object)

public:
    System::IntPtr m_Ptr = {};
};

class GUIStyleState : public System::Object
{
    NAKRI_CLASS(GUIStyleState, System::Object)

public:
    System::IntPtr m_Ptr = {};
};

void RegisterGUITestClasses(Nakri::ImageBuilder& image);
} // namespace GUIBindingTests
