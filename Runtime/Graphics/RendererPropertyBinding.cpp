/*
 * Exposes the receive-shadows flag to animation as a float property. A runtime initialize and
 * cleanup pair creates the binding and registers it for the Renderer type, then takes it down
 * again; s_Binding holds the one instance between the two.
 */
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Player/GenericPropertyBinding.h"

// The renderer's float-animatable flags that have no field of their own: the
// receive-shadows bit of its settings.
namespace
{
constinit GenericPropertyBinding* s_Binding = nullptr;

float GetReceiveShadows(Object& target, const BoundCurve&)
{
    return static_cast<Renderer&>(target).GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetReceiveShadows(Object& target, const BoundCurve&, float value)
{
    // Values within 0.001 of zero count as off: 0.0005 clears the flag, while 1 and -1 both set
    // it.
    static_cast<Renderer&>(target).SetReceiveShadows(value > 0.001f || value < -0.001f);
}

void RegisterRendererPropertyBinding(void*)
{
    if (s_Binding != nullptr)
        return;
    s_Binding = CORVA_NEW(GenericPropertyBinding, kMemAnimation)();
    s_Binding->RegisterProperty("m_ReceiveShadows", &kAnimationFloatValueType, &GetReceiveShadows, &SetReceiveShadows);
    RegisterCustomAnimationBinding(TypeRecords::Renderer, kBindCustomGenericProperty, s_Binding);
}

void UnregisterRendererPropertyBinding(void*)
{
    if (s_Binding == nullptr)
        return;
    // The slot is cleared only if it still holds this binding, and before the delete, so that it
    // doesn't keep a dangling pointer.
    if (GetCustomAnimationBinding(kBindCustomGenericProperty) == s_Binding)
        UnregisterCustomAnimationBinding(kBindCustomGenericProperty);
    CORVA_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RendererPropertyBinding(&RegisterRendererPropertyBinding,
                                                              &UnregisterRendererPropertyBinding, 0);
} // namespace
