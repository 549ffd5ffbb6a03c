#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Serialization/TransferObject.h"

struct ShaderPassContext;

// A screen-space element drawn by a camera's GUI layer after the scene. An
// enabled element on an active game object asks the GUI element manager to
// take it in; the change takes effect at the next GUI-layer render.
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

    // Draws the element for a camera whose screen rectangle (pixels) is
    // given, with the GUI layer's render context.
    virtual void RenderGUIElement(const RectInt& cameraScreenRect, ShaderPassContext& context) = 0;
    // The area the element covers, in screen pixels.
    virtual Rectf GetScreenRect(const Rectf& cameraScreenRect) = 0;

    // Inside the screen rectangle: its left and bottom edges in, the right
    // and top edges out.
    bool HitTest(const Vector2f& point, const Rectf& cameraScreenRect)
    {
        const Rectf r = GetScreenRect(cameraScreenRect);
        return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
    }
};

template <class TransferFunction> void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
