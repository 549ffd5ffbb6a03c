#include "tests/Runtime/Mono/Bindings/GUITestClasses.h"

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"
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
class GUIUtility : public System::Object
{
    NAKRI_CLASS(GUIUtility, System::Object)

public:
    static void TakeCapture() { Capture("TakeCapture"); }
    static void RemoveCapture() { Capture("RemoveCapture"); }
    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t layout)
    {
        Recorded().trace.push_back("BeginGUI " + std::to_string(skinMode) + " " + std::to_string(instanceID) + " " +
                                   std::to_string(layout));
    }
    static void EndGUI(int32_t layout) { Recorded().trace.push_back("EndGUI " + std::to_string(layout)); }
    static bool EndGUIFromException(System::Exception*)
    {
        Recorded().trace.push_back("EndGUIFromException");
        return Recorded().handleExceptions;
    }
    static bool EndContainerGUIFromException(System::Exception*) { return false; }
    static bool ProcessEvent(int32_t, System::IntPtr) { return false; }

private:
    static void Capture(const char* name)
    {
        Recorded().trace.push_back(name);
        Recorded().hotControlSeen.push_back(GUIUtility_Internal_GetHotControl());
        if (Recorded().captureRaises)
            Nakri::RaiseArgumentException("capture failed");
    }
};

class GUI : public System::Object
{
    NAKRI_CLASS(GUI, System::Object)

public:
    static void CallWindowDelegate() {}
};

class GUITargetAttribute : public System::Object
{
    NAKRI_CLASS(GUITargetAttribute, System::Object)

public:
    static int32_t GetGUITargetAttrValue(System::Type*, System::String*) { return 2; }
};

class GUISkin : public System::Object
{
    NAKRI_CLASS(GUISkin, System::Object)
};

class SliderState : public System::Object
{
    NAKRI_CLASS(SliderState, System::Object)
};

} // namespace

constinit Nakri::ClassInfo GUIContent::s_Class{Nakri::DescribeClass<GUIContent>("CorvaEngine", "GUIContent")};
constinit Nakri::ClassInfo GUIStyle::s_Class{Nakri::DescribeClass<GUIStyle>("CorvaEngine", "GUIStyle")};
constinit Nakri::ClassInfo GUIStyleState::s_Class{Nakri::DescribeClass<GUIStyleState>("CorvaEngine", "GUIStyleState")};
constinit Nakri::ClassInfo GUIUtility::s_Class{Nakri::DescribeClass<GUIUtility>("CorvaEngine", "GUIUtility")};
constinit Nakri::ClassInfo GUI::s_Class{Nakri::DescribeClass<GUI>("CorvaEngine", "GUI")};
constinit Nakri::ClassInfo GUITargetAttribute::s_Class{
    Nakri::DescribeClass<GUITargetAttribute>("CorvaEngine", "GUITargetAttribute")};
constinit Nakri::ClassInfo GUISkin::s_Class{Nakri::DescribeClass<GUISkin>("CorvaEngine", "GUISkin")};
constinit Nakri::ClassInfo SliderState::s_Class{Nakri::DescribeClass<SliderState>("CorvaEngine", "SliderState")};

GUIContent* GUIContent::New(const char* text, const char* tooltip, System::Object* image)
{
    auto* content = static_cast<GUIContent*>(s_Class.New());
    content->m_Text = text != nullptr ? System::String::New(text) : nullptr;
    content->m_Tooltip = tooltip != nullptr ? System::String::New(tooltip) : nullptr;
    content->m_Image = image;
    return content;
}

void RegisterGUITestClasses(Nakri::ImageBuilder& image)
{
    image.Class<GUIContent>()
        .Field("m_Text", &GUIContent::m_Text)
        .Field("m_Image", &GUIContent::m_Image)
        .Field("m_Tooltip", &GUIContent::m_Tooltip);
    image.Class<GUIStyle>().Field("m_Ptr", &GUIStyle::m_Ptr);
    image.Class<GUIStyleState>().Field("m_Ptr", &GUIStyleState::m_Ptr);
    image.Class<GUIUtility>()
        .Method<&GUIUtility::TakeCapture>("TakeCapture")
        .Method<&GUIUtility::RemoveCapture>("RemoveCapture")
        .Method<&GUIUtility::BeginGUI>("BeginGUI")
        .Method<&GUIUtility::EndGUI>("EndGUI")
        .Method<&GUIUtility::EndGUIFromException>("EndGUIFromException")
        .Method<&GUIUtility::EndContainerGUIFromException>("EndContainerGUIFromException")
        .Method<&GUIUtility::ProcessEvent>("ProcessEvent");
    image.Class<GUI>().Method<&GUI::CallWindowDelegate>("CallWindowDelegate");
    image.Class<GUITargetAttribute>().Method<&GUITargetAttribute::GetGUITargetAttrValue>("GetGUITargetAttrValue");
    image.Class<GUISkin>();
    image.Class<SliderState>();
}
} // namespace GUIBindingTests
