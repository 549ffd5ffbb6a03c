/*
 * Keeps child transforms in step with a sprite's attach points. OnEnable subscribes to the
 * sprite's change event, and the free function OnSpriteChanged routes that event to
 * HandleSpriteChanged, which Awake also calls once directly. That method matches the definition's
 * points to the transform list by cached name, places the matches through
 * UpdateAttachPointTransform and creates a child for a point without one. The match flags live in
 * one static array shared between components, so a pass must finish before another begins.
 */
#include "Game/SpriteToolkit/Sprites/PixSpriteAttachPoint.h"

#include "Managed/CorvaEngine/GameObject.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include <algorithm>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixSpriteAttachPoint::s_Class{
    Nakri::DescribeClass<PixSpriteAttachPoint>("", "PixSpriteAttachPoint")};

using CorvaEngine::Transform;
using CorvaEngine::Vector3;

Nakri::Array<bool>* PixSpriteAttachPoint::attachPointUpdated = nullptr;

void PixSpriteAttachPoint::ResetStatics()
{
    attachPointUpdated = nullptr;
}

namespace
{
void OnSpriteChanged(System::Object* target, PixBaseSprite* changed)
{
    static_cast<PixSpriteAttachPoint*>(target)->HandleSpriteChanged(changed);
}

float Sign(float value)
{
    return value >= 0.0f ? 1.0f : -1.0f;
}
} // namespace

void PixSpriteAttachPoint::Awake()
{
    // A sprite assigned beforehand wins; the lookup on this game object is only the fallback.
    if (!sprite)
        sprite = GetComponent<PixBaseSprite>();
    // Places the points now, because a change raised before OnEnable subscribes would not be
    // heard.
    if (sprite)
        HandleSpriteChanged(sprite.Get());
}

void PixSpriteAttachPoint::OnEnable()
{
    if (!sprite || subscribed != nullptr)
        return;
    // The handler is kept in a field because OnDisable must pass this same object to take the
    // subscription back.
    subscribed = PixSpriteChangedHandler::New(this, &OnSpriteChanged);
    sprite->add_SpriteChanged(subscribed);
}

void PixSpriteAttachPoint::OnDisable()
{
    if (!sprite || subscribed == nullptr)
        return;
    sprite->remove_SpriteChanged(subscribed);
    subscribed = nullptr;
}

System::String* PixSpriteAttachPoint::GetInstanceName(Transform* transform)
{
    System::String* name = nullptr;
    if (nameCache->TryGetValue(transform, &name))
        return name;
    name = transform->get_name();
    nameCache->set_Item(transform, name);
    return name;
}

// Needs sprite to be set. With scale (-2, 1, 1), a point at (0.5, 0, 0) and angle 30 gives
// position (-1, 0, 0) and angle -30. Mirroring on both axes leaves the angle as it is, since the
// two signs cancel, and a scale of zero counts as positive.
void PixSpriteAttachPoint::UpdateAttachPointTransform(PixSpriteAttachPointDefinition* point, Transform* transform)
{
    const Vector3 s = sprite->scale;
    const Vector3 position = point->position;
    transform->set_localPosition(Vector3(position.x * s.x, position.y * s.y, position.z * s.z));
    transform->set_localScale(s);
    transform->set_localEulerAngles(Vector3(0.0f, 0.0f, point->angle * Sign(s.x) * Sign(s.y)));
}

void PixSpriteAttachPoint::HandleSpriteChanged(PixBaseSprite* changed)
{
    (void)changed;
    if (!sprite)
        return;
    PixSpriteDefinition* definition = sprite->get_CurrentSprite();
    // A definition stored without its attach points has none.
    if (definition == nullptr || definition->attachPoints == nullptr)
        return;
    Nakri::Array<PixSpriteAttachPointDefinition*>* points = definition->attachPoints;
    // A point adds at most one child, so this bound covers the additions below and flags stays
    // valid throughout the loops. With 30 entries and 5 points, 35 exceeds the starting 32 and the
    // array grows to 64.
    const int32_t needed = attachPoints->Count() + points->GetLength();
    if (Nakri::Array<bool>::LengthOf(attachPointUpdated) < needed)
    {
        int32_t length = attachPointUpdated != nullptr ? attachPointUpdated->GetLength() : 32;
        while (length < needed)
            length *= 2;
        auto* grown = Nakri::Array<bool>::New(length);
        if (attachPointUpdated != nullptr)
            std::copy_n(attachPointUpdated->GetData(), attachPointUpdated->GetLength(), grown->GetData());
        attachPointUpdated = grown;
    }
    bool* flags = attachPointUpdated->GetData();

    for (int32_t p = 0; p < points->GetLength(); ++p)
    {
        PixSpriteAttachPointDefinition* point = points->GetData()[p];
        if (point == nullptr)
            continue;
        bool found = false;
        for (int32_t i = 0; i < attachPoints->Count(); ++i)
        {
            Transform* entry = (*attachPoints)[i];
            if (!CorvaEngine::Object::IsAlive(entry))
                continue;
            // The search goes on after a match, so several entries of the same name are placed
            // alike.
            if (Nakri::StringMembers::Equals(GetInstanceName(entry), point->name))
            {
                flags[i] = true;
                UpdateAttachPointTransform(point, entry);
                found = true;
            }
        }
        if (!found)
        {
            auto* child = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
            child->Construct(point->name);
            Transform* transform = child->get_transform();
            // The parent is set first because the position, scale and angle written next are local
            // to it.
            transform->set_parent(get_transform());
            UpdateAttachPointTransform(point, transform);
            // The count before Add is the index the new entry is about to take.
            flags[attachPoints->Count()] = true;
            attachPoints->Add(transform);
        }
    }

    if (!deactivateUnused)
        return;
    for (int32_t i = 0; i < attachPoints->Count(); ++i)
    {
        Transform* entry = (*attachPoints)[i];
        if (!CorvaEngine::Object::IsAlive(entry))
            continue;
        CorvaEngine::GameObject* gameObject = entry->get_gameObject();
        // SetActive is called only where the state really differs.
        const bool active = gameObject->get_activeSelf();
        if (flags[i] && !active)
            gameObject->SetActive(true);
        else if (!flags[i] && active)
            gameObject->SetActive(false);
        flags[i] = false;
    }
}

void PixSpriteAttachPoint::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixSpriteAttachPoint>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("sprite", &PixSpriteAttachPoint::sprite)
        .Field("attachPoints", &PixSpriteAttachPoint::attachPoints)
        .Field("deactivateUnused", &PixSpriteAttachPoint::deactivateUnused)
        .Method<&PixSpriteAttachPoint::Awake>("Awake")
        .Method<&PixSpriteAttachPoint::OnEnable>("OnEnable")
        .Method<&PixSpriteAttachPoint::OnDisable>("OnDisable")
        .Method<&PixSpriteAttachPoint::HandleSpriteChanged>("HandleSpriteChanged");
}
} // namespace PixToolkit
