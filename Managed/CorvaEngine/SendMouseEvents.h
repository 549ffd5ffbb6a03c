#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
class Camera;
class GameObject;

// Turns the pointer into mouse messages on the scene objects under it.
// The engine calls it by name; scripts do not.
class SendMouseEvents : public System::Object
{
    NAKRI_CLASS(SendMouseEvents, System::Object)

public:
    // What one slot hit, and through which camera. Holds references: never
    // copied into native memory.
    struct HitInfo
    {
        GameObject* target = nullptr;
        Camera* camera = nullptr;

        // Both alive by the engine-null rule.
        explicit operator bool() const;
        bool Equals(const HitInfo& other) const;
        void SendMessage(System::String* name) const;
    };

    // Slot 0 GUI elements, slot 1 3D colliders, slot 2 2D colliders.
    static constexpr int32_t kSlotCount = 3;

    // The seven messages, shared with the game's scripts.
    static constexpr const char* kMouseEnter = "OnMouseEnter";
    static constexpr const char* kMouseOver = "OnMouseOver";
    static constexpr const char* kMouseExit = "OnMouseExit";
    static constexpr const char* kMouseDown = "OnMouseDown";
    static constexpr const char* kMouseDrag = "OnMouseDrag";
    static constexpr const char* kMouseUp = "OnMouseUp";
    static constexpr const char* kMouseUpAsButton = "OnMouseUpAsButton";

    // The GUI used the pointer: nothing in the scene is hit this frame.
    static void SetMouseMoved();
    // One pass; the player loop gives 1, which skips render-texture cameras.
    static void DoSendMouseEvents(int32_t skipRTCameras);

    static void Register(Nakri::ImageBuilder& image);

    static bool s_MouseUsed;
    static HitInfo s_LastHit[kSlotCount];
    static HitInfo s_MouseDownHit[kSlotCount];
    static HitInfo s_CurrentHit[kSlotCount];
    static Nakri::Array<Camera*>* s_Cameras;

private:
    static void SendEvents(int32_t slot, HitInfo hit);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SendMouseEvents::HitInfo);
