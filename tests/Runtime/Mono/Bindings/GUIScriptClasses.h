#pragma once

// Script classes of the managed GUI layer's tests, in "Bindings.dll": their
// OnGUI runs the function the test sets.

#include "Managed/CorvaEngine/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace BindingTests
{
class GUIScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(GUIScript, CorvaEngine::MonoBehaviour)

public:
    void OnGUI();
    // Null: OnGUI does nothing.
    static inline void (*s_OnGUI)() = nullptr;
};

// OnGUI carries a display mask of 6.
class TargetedGUIScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TargetedGUIScript, CorvaEngine::MonoBehaviour)

public:
    void OnGUI() {}
};

// Counts the seven mouse messages it receives, in order.
class MouseProbe : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(MouseProbe, CorvaEngine::MonoBehaviour)

public:
    void OnMouseEnter();
    void OnMouseOver();
    void OnMouseExit();
    void OnMouseDown();
    void OnMouseDrag();
    void OnMouseUp();
    void OnMouseUpAsButton();
};

void RegisterGUIScriptClasses(Nakri::ImageBuilder& image);
void RegisterMouseProbe(Nakri::ImageBuilder& image);
} // namespace BindingTests
