/*
 * Holds the process-wide pointers through which optional modules are reached, with a getter and a
 * setter for each slot. The setters only store the pointer: nothing here deletes a module, and one
 * that is replaced is simply forgotten, so its owner must keep it alive while it is installed.
 * Three getters at the end have no slot and answer null.
 */
#include "Runtime/Services/Modules/ModuleInterfaces.h"

// Each slot is null until its module starts and again after its cleanup.
#define CORVA_MODULE_SLOT(InterfaceType, Name)                                                                         \
    namespace                                                                                                          \
    {                                                                                                                  \
    constinit InterfaceType* s_##Name = nullptr;                                                                       \
    }                                                                                                                  \
    InterfaceType* GetI##Name()                                                                                        \
    {                                                                                                                  \
        return s_##Name;                                                                                               \
    }                                                                                                                  \
    void SetI##Name(InterfaceType* module)                                                                             \
    {                                                                                                                  \
        s_##Name = module;                                                                                             \
    }

// The second argument is pasted into the names, so this line defines s_Animation, GetIAnimation
// and SetIAnimation. The functions must match the header's declarations, so a new module needs a
// line here and a pair there.
CORVA_MODULE_SLOT(IAnimation, Animation)
CORVA_MODULE_SLOT(IAnimationStateNetworkProvider, AnimationStateNetworkProvider)
CORVA_MODULE_SLOT(IAudio, Audio)
CORVA_MODULE_SLOT(IEnlighten, Enlighten)
CORVA_MODULE_SLOT(IIMGUI, IMGUI)
CORVA_MODULE_SLOT(ILinkraTransport, LinkraTransport)
CORVA_MODULE_SLOT(IPhysics, Physics)
CORVA_MODULE_SLOT(IPhysics2D, Physics2D)
CORVA_MODULE_SLOT(IRaycast, Raycast)
CORVA_MODULE_SLOT(TextRendering::ITextRendering, TextRendering)

#undef CORVA_MODULE_SLOT

IOcclusionCullingModule* GetOcclusionCullingModuleInterface()
{
    return nullptr;
}

namespace
{
// Being constinit, it is null before any dynamic initialiser runs, so an early getter call reads
// null and not an unset value.
constinit IVRModule* s_VRModule = nullptr;
}

IVRModule* GetVRModuleInterface()
{
    return s_VRModule;
}

void SetVRModuleInterface(IVRModule* module)
{
    // Null is accepted and withdraws the module.
    s_VRModule = module;
}

IColliderEventsModule* GetColliderEventsModuleInterface()
{
    return nullptr;
}

IPauseListenerModule* GetPauseListenerModuleInterface()
{
    return nullptr;
}
