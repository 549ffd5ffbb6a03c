#pragma once

// A GUI element of fixed screen rectangle for the GUI-layer tests: a type of
// its own standing in the text element's place in the type tree (so it is a
// GUIElement), which notes each draw.

#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"

#include <string>
#include <vector>

inline TypeRecord g_FakeGUIElementType;

class FakeGUIElement : public GUIElement
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_FakeGUIElementType; }
    const TypeRecord* GetType() const override { return &g_FakeGUIElementType; }
    FakeGUIElement(MemLabel label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    // Each draw: the element's name, the camera rectangle and the sRGB-write state.
    static std::vector<std::string>& Draws()
    {
        static std::vector<std::string> s_Draws;
        return s_Draws;
    }

    void RenderGUIElement(const RectInt& cameraScreenRect, ShaderPassContext&) override
    {
        GfxDevice* device = GetGfxDevice();
        Draws().push_back(std::string(GetName()) + " in " + std::to_string(cameraScreenRect.width) + "x" +
                          std::to_string(cameraScreenRect.height) +
                          (device != nullptr && device->GetSRGBWrite() ? " sRGB" : ""));
    }
    Rectf GetScreenRect(const Rectf&) override { return rect; }

    Rectf rect;
};

inline void RegisterFakeGUIElementType()
{
    static const bool registered = []
    {
        MakeStandInType(g_FakeGUIElementType, TypeRecords::TextRenderingPrivate_GUIText, "FakeGUIElement",
                        &ProduceObject<FakeGUIElement>);
        return true;
    }();
    (void)registered;
}
