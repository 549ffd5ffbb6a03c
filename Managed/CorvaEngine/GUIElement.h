#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector3.h"

namespace System
{
class String;
}

namespace CorvaEngine
{
class Material;

// The base of the legacy screen-space GUI components.
class GUIElement : public Behaviour
{
    NAKRI_CLASS(GUIElement, Behaviour)

public:
    static void Register(Nakri::ClassBuilder<GUIElement> c);
};

// A legacy text on the screen.
class GUIText : public GUIElement
{
    NAKRI_CLASS(GUIText, GUIElement)

public:
    static void Register(Nakri::ClassBuilder<GUIText> c);

    void set_text(System::String* value);
    // The text's own copy of its material (or of the built-in "Font.mat"),
    // made on the first read; null (logged) when there is nothing to copy.
    Material* get_material();
};

// Finds the legacy GUI elements under screen positions for its camera.
class GUILayer : public Behaviour
{
    NAKRI_CLASS(GUILayer, Behaviour)

public:
    static void Register(Nakri::ClassBuilder<GUILayer> c);

    // The element under the position, or null.
    GUIElement* HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, &screenPosition); }
    static GUIElement* INTERNAL_CALL_HitTest(GUILayer* self, Vector3* screenPosition);
};
} // namespace CorvaEngine
