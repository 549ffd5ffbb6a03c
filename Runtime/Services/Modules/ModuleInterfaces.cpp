#include "Runtime/Services/Modules/ModuleInterfaces.h"

namespace
{
constinit IAnimation* s_Animation = nullptr;
constinit IAnimationStateNetworkProvider* s_AnimationStateNetworkProvider = nullptr;
constinit IAudio* s_Audio = nullptr;
constinit IEnlighten* s_Enlighten = nullptr;
constinit IIMGUI* s_IMGUI = nullptr;
constinit IPhysics* s_Physics = nullptr;
constinit IPhysics2D* s_Physics2D = nullptr;
constinit IRaycast* s_Raycast = nullptr;
constinit TextRendering::ITextRendering* s_TextRendering = nullptr;
} // namespace

IAnimation* GetIAnimation()
{
    return s_Animation;
}

void SetIAnimation(IAnimation* module)
{
    s_Animation = module;
}

IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider()
{
    return s_AnimationStateNetworkProvider;
}

void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module)
{
    s_AnimationStateNetworkProvider = module;
}

IAudio* GetIAudio()
{
    return s_Audio;
}

void SetIAudio(IAudio* module)
{
    s_Audio = module;
}

IEnlighten* GetIEnlighten()
{
    return s_Enlighten;
}

void SetIEnlighten(IEnlighten* module)
{
    s_Enlighten = module;
}

IIMGUI* GetIIMGUI()
{
    return s_IMGUI;
}

void SetIIMGUI(IIMGUI* module)
{
    s_IMGUI = module;
}

IPhysics* GetIPhysics()
{
    return s_Physics;
}

void SetIPhysics(IPhysics* module)
{
    s_Physics = module;
}

IPhysics2D* GetIPhysics2D()
{
    return s_Physics2D;
}

void SetIPhysics2D(IPhysics2D* module)
{
    s_Physics2D = module;
}

IRaycast* GetIRaycast()
{
    return s_Raycast;
}

void SetIRaycast(IRaycast* module)
{
    s_Raycast = module;
}

TextRendering::ITextRendering* GetITextRendering()
{
    return s_TextRendering;
}

void SetITextRendering(TextRendering::ITextRendering* module)
{
    s_TextRendering = module;
}
