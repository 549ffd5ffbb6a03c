#pragma once

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

namespace PixToolkit
{
// Keeps one child transform per attach point name of the followed sprite's
// current definition, placed, scaled and turned on every sprite change, so
// that objects parented to them follow the animation.
class PixSpriteAttachPoint : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixSpriteAttachPoint, CorvaEngine::MonoBehaviour)

public:
    void Awake();
    void OnEnable();
    void OnDisable();

    void HandleSpriteChanged(PixBaseSprite* changed);
    void UpdateAttachPointTransform(PixSpriteAttachPointDefinition* point, CorvaEngine::Transform* transform);
    // The name the transform had when first seen: renaming does not rematch.
    System::String* GetInstanceName(CorvaEngine::Transform* transform);

    // Which list entries matched in the current pass. Shared by every
    // component, grown as needed, never shrunk: updates must not overlap.
    static Nakri::Array<bool>* attachPointUpdated;
    static void ResetStatics();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixBaseSprite> sprite;
    System::Collections::Generic::List<CorvaEngine::Transform*>* attachPoints =
        System::Collections::Generic::List<CorvaEngine::Transform*>::New();
    bool deactivateUnused = false;
    // Runtime.
    System::Collections::Generic::Dictionary<CorvaEngine::Transform*, System::String*>* nameCache =
        System::Collections::Generic::Dictionary<CorvaEngine::Transform*, System::String*>::New();
    // Runtime: the subscription OnDisable removes.
    PixSpriteChangedHandler* subscribed = nullptr;
};
} // namespace PixToolkit
