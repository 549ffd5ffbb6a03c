#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Serialization/TransferObject.h"

struct ShaderPassContext;

// A screen-space element drawn by a camera's GUI layer after the scene. An
// enabled element on an active game object is on the GUI layer's element
// list; the layer draws each with its camera's pixel viewport and asks for
// its screen rectangle for hit tests.
class GUIElement : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(GUIElement, Behaviour)

public:
    GUIElement(MemLabel label, ObjectCreationMode mode);
    ~GUIElement() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element into the viewport (in pixels) with the GUI layer's
    // render context.
    virtual void RenderGUIElement(const RectInt& viewport, ShaderPassContext& context) = 0;
    // The area the element covers, in screen pixels.
    virtual Rectf GetScreenRect() = 0;
};

// The elements the GUI layers draw, in the order they were enabled.
const dynamic_array<GUIElement*>& GetGUIElements();

template <class TransferFunction> void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
