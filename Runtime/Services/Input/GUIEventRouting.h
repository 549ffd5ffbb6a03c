#pragma once

#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Services/Input/GUIEventData.h"
#include "Runtime/Services/Input/GUIState.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>

class Object;

// How the GUI filters events: the type the GUI code of a display sees, 11
// (ignore) for an event it must not act on.
int32_t GetGUIEventType(const GUIState& state, const GUIEventData& event);
// The same for one control, which may be barred while another one is hot.
int32_t GetGUIEventTypeForControl(const GUIState& state, const GUIEventData& event, int32_t controlID);

// Names the control; a control has one name at most, so an earlier name of
// the same control is dropped.
void NameGUIControl(GUIState& state, const core::string& name, int32_t controlID, int32_t contextValue);

// Where a style places a content's image against its text.
enum GUIImagePosition : int32_t
{
    kGUIImageLeft = 0,
    kGUIImageAbove = 1,
    kGUIImageOnly = 2,
    kGUITextOnly = 3,
};

// The text-rendering module's layout of a content's text. With a rect the
// text may take the rect's width, less the displayed width of an image on
// its left: iconWidth when that is not 0, else the image scaled down to fit
// the rect. imageSize is null for a content without an image. Null for
// image-only placement and while no text-rendering module runs.
TextRendering::TextMeshGenerator* LayoutGUIContentText(const GUIContent& content, const GUIStyle& style,
                                                       const UTF16String& text, GUIImagePosition imagePosition,
                                                       const Vector2f* imageSize, float iconWidth, const Rectf* rect);

// The managed GUI utility calls through which a script's GUI code runs; the
// scripting runtime installs them. Each returns the managed exception it
// raised, or null.
class GUIScriptCalls
{
public:
    virtual ~GUIScriptCalls() {}
    virtual ScriptingObjectPtr BeginGUI(int32_t skinMode, int32_t instanceID, int32_t displayIndex) = 0;
    virtual ScriptingObjectPtr CallGUIMethod(Object& behaviour) = 0;
    virtual ScriptingObjectPtr EndGUI() = 0;
    // True when the managed handler took the exception.
    virtual bool HandleGUIException(ScriptingObjectPtr exception) = 0;
    virtual void LogException(ScriptingObjectPtr exception, int32_t instanceID) = 0;
};

void SetGUIScriptCalls(GUIScriptCalls* calls);
GUIScriptCalls* GetGUIScriptCalls();

// Runs the behaviour's GUI code for the event on the display; true when the
// event ended used. Nothing runs, and the answer is false, while the GUI
// module's skip flag is set or no scripting runtime is installed.
bool DispatchScriptGUI(Object& behaviour, int32_t displayIndex, GUIEventData& event, int32_t skinMode);
