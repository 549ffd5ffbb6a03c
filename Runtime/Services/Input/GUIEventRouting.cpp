#include "Runtime/Services/Input/GUIEventRouting.h"

#include "Runtime/Core/Object.h"

#include <algorithm>
#include <cmath>

namespace
{
constinit bool s_SkipIMGUI = false;
constinit GUIScriptCalls* s_GUIScriptCalls = nullptr;

bool IsMouseEventType(int32_t type)
{
    return (type >= 0 && type <= 3) || type == 20 || type == 21;
}

bool IsKeyEventType(int32_t type)
{
    return type >= 4 && type <= 6;
}
} // namespace

bool GetIMGUISkipFlag()
{
    return s_SkipIMGUI;
}

void SetIMGUISkipFlag(bool skip)
{
    s_SkipIMGUI = skip;
}

int32_t GetGUIEventType(const GUIState& state, const GUIEventData& event)
{
    const int32_t type = event.type;
    // A disabled GUI still lays out and repaints.
    if (!state.enabled)
        return type == 7 || type == 8 || type == kGUIUsed ? type : kGUIIgnore;
    if (state.passAll)
        return type;
    const bool blocked = type == kGUIMouseDown || type == kGUIMouseUp || type == 9 || type == 10 || type == 16;
    return blocked ? kGUIIgnore : type;
}

int32_t GetGUIEventTypeForControl(const GUIState& state, const GUIEventData& event, int32_t controlID)
{
    if (state.hotControl == 0)
        return GetGUIEventType(state, event);
    const int32_t type = event.type;
    if (IsMouseEventType(type))
    {
        if (!state.enabled)
            return kGUIIgnore;
        return state.passAll || controlID == state.hotControl ? type : kGUIIgnore;
    }
    if (IsKeyEventType(type))
    {
        if (!state.enabled)
            return kGUIIgnore;
        const bool mayAct = state.passAll || controlID == state.hotControl || controlID == state.keyboardControl;
        return mayAct ? type : kGUIIgnore;
    }
    return type;
}

void NameGUIControl(GUIState& state, const core::string& name, int32_t controlID, int32_t contextValue)
{
    GUIState::NamedControlMap& names = state.namedControls;
    for (GUIState::NamedControlMap::iterator it = names.begin(); it != names.end(); ++it)
    {
        if (it->second.first == controlID)
        {
            names.erase(it);
            break;
        }
    }
    names[name] = std::make_pair(controlID, contextValue);
}

TextRendering::TextMeshGenerator* LayoutGUIContentText(const GUIContent& content, const GUIStyle& style,
                                                       const UTF16String& text, GUIImagePosition imagePosition,
                                                       const Vector2f* imageSize, float iconWidth, const Rectf* rect)
{
    TextRendering::ITextRendering* textRendering = GetITextRendering();
    if (imagePosition == kGUIImageOnly || textRendering == nullptr)
        return nullptr;

    float width = 0.0f;
    if (rect != nullptr)
    {
        width = rect->width;
        if (imageSize != nullptr && imagePosition == kGUIImageLeft)
        {
            float imageWidth = iconWidth;
            if (imageWidth == 0.0f && imageSize->x > 0.0f && imageSize->y > 0.0f)
            {
                // Images are shrunk to fit the rect, never enlarged.
                const float scale =
                    std::clamp(std::min(rect->width / imageSize->x, rect->height / imageSize->y), 0.0f, 1.0f);
                imageWidth = std::floor(imageSize->x * scale + 0.5f);
            }
            width -= imageWidth;
        }
    }
    return textRendering->GetGUIContentLayout(content, style, text, 3, 1, 16.0f, 1.0f, width);
}

void SetGUIScriptCalls(GUIScriptCalls* calls)
{
    s_GUIScriptCalls = calls;
}

GUIScriptCalls* GetGUIScriptCalls()
{
    return s_GUIScriptCalls;
}

bool DispatchScriptGUI(Object& behaviour, int32_t displayIndex, GUIEventData& event, int32_t skinMode)
{
    GUIScriptCalls* calls = s_GUIScriptCalls;
    if (s_SkipIMGUI || calls == nullptr)
        return false;

    const int32_t instanceID = behaviour.GetInstanceID();
    // One managed sequence: an exception ends it where it was raised.
    ScriptingObjectPtr exception = calls->BeginGUI(skinMode, instanceID, displayIndex);
    if (exception == nullptr)
        exception = calls->CallGUIMethod(behaviour);
    if (exception == nullptr)
        exception = calls->EndGUI();
    if (exception != nullptr && !calls->HandleGUIException(exception))
        calls->LogException(exception, instanceID);
    return event.type == kGUIUsed;
}
