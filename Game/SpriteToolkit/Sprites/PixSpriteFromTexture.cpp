/*
 * Builds a one-sprite collection around a texture at run time, gives it to the sprite on the same
 * object and destroys it again. Create does all the building: Awake and ForceBuild pass it the
 * stored texture, sizing and anchor, and it stores what it is given before it builds. Clear runs
 * at the start of every Create and again in OnDestroy, so at most one generated collection is held
 * at a time. generatedCollection is the state they share: it tells Clear what there is to destroy.
 */
#include "Game/SpriteToolkit/Sprites/PixSpriteFromTexture.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixRuntimeCollectionBuilder.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <string>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixSpriteFromTexture::s_Class{
    Nakri::DescribeClass<PixSpriteFromTexture>("", "PixSpriteFromTexture")};

using CorvaEngine::Object;

PixBaseSprite* PixSpriteFromTexture::get_Sprite()
{
    // The result is kept in sprite, so the lookup and its fallback run again only when that
    // reference tests false.
    if (!sprite)
    {
        sprite = GetComponent<PixBaseSprite>();
        if (!sprite)
        {
            CorvaEngine::Debug::Log(System::String::New(
                "PixSpriteFromTexture: the object has no sprite to show the texture; a simple sprite is added"));
            sprite = get_gameObject()->AddComponent<PixSprite>();
        }
    }
    return sprite.Get();
}

void PixSpriteFromTexture::Clear()
{
    if (!generatedCollection)
        return;
    PixSpriteCollectionData* collection = generatedCollection.Get();
    // The material goes first because it is reached through the collection's definition, which
    // must not be read once the collection's object is destroyed.
    if (PixSpriteDefinition* first = collection->DefinitionAt(0))
        PixUtil::DestroyImmediate(first->material.Get());
    PixUtil::DestroyImmediate(collection->get_gameObject());
    generatedCollection = nullptr;
}

void PixSpriteFromTexture::Create(PixSpriteSizing* newSizing, CorvaEngine::Texture* newTexture, int32_t newAnchor)
{
    // Clearing comes before the tests below, so a call without a texture or sizing still removes
    // the previous collection.
    Clear();
    if (!Object::IsAlive(newTexture))
        return;
    if (newSizing == nullptr)
    {
        PixUtil::LogError("PixSpriteFromTexture: no sizing given; nothing is built");
        return;
    }
    if (sizing == nullptr)
        sizing = PixSpriteSizing::ForPixelsPerMeter(100.0f);
    // The values are copied into the component's own sizing rather than sharing the caller's
    // object. Awake and ForceBuild pass sizing itself, which needs no copy.
    if (newSizing != sizing)
        sizing->CopyFrom(newSizing);
    // Stored ahead of the build, so ForceBuild can repeat these settings even after a build that
    // failed.
    texture = newTexture;
    anchor = newAnchor;

    const std::string generatedName =
        std::string(GameLiterals::GeneratedSpritePrefix) + System::String::ToUtf8(newTexture->get_name());
    CorvaEngine::GameObject* holder = PixUtil::CreateGameObject(System::String::New(generatedName.c_str()));
    CorvaEngine::Transform* transform = holder->get_transform();
    transform->set_localPosition(CorvaEngine::Vector3(0.0f, 0.0f, 0.0f));
    transform->set_localRotation(CorvaEngine::Quaternion::get_identity());
    transform->set_localScale(CorvaEngine::Vector3(1.0f, 1.0f, 1.0f));
    holder->set_hideFlags(CorvaEngine::HideFlags::DontSave);

    const int32_t width = newTexture->get_width();
    const int32_t height = newTexture->get_height();
    // The anchor becomes a pixel offset with y counted from the top: a 64 by 32 texture with
    // anchor 4 gives (32, 16).
    const CorvaEngine::Vector2 offset = PixSpriteGeometry::AnchorPixelOffset(anchor, float(width), float(height));
    auto* names = Nakri::Array<System::String*>::New(1);
    names->GetData()[0] = System::String::New(GameLiterals::RuntimeSpriteName);
    const CorvaEngine::Rect whole(0.0f, 0.0f, float(width), float(height));
    auto* regions = Nakri::Array<CorvaEngine::Rect>::NewCopying(1, &whole, 1);
    auto* anchors = Nakri::Array<CorvaEngine::Vector2>::NewCopying(1, &offset, 1);
    auto* rotated = Nakri::Array<bool>::New(1);
    PixSpriteCollectionData* built = PixRuntimeCollectionBuilder::CreateFromTexture(
        holder, newTexture, sizing, names, regions, nullptr, anchors, width, height, rotated);
    if (built == nullptr)
    {
        // The builder has said why; its holder goes with the failure.
        PixUtil::DestroyImmediate(holder);
        return;
    }
    // Recorded before the sprite is touched, so Clear can find the collection from here on.
    generatedCollection = built;
    built->collectionName = System::String::New(generatedName.c_str());
    if (PixSpriteDefinition* first = built->DefinitionAt(0))
        if (CorvaEngine::Material* material = first->material.Get(); Object::IsAlive(material))
        {
            material->set_name(System::String::New(generatedName.c_str()));
            material->set_hideFlags(kGeneratedMaterialFlags);
        }
    // Id 0 is the single region built above. get_Sprite may add a sprite component to this object
    // here.
    if (PixBaseSprite* shown = get_Sprite())
        shown->SetSprite(built, 0);
}

void PixSpriteFromTexture::ForceBuild()
{
    Clear();
    Create(sizing, texture.Get(), anchor);
}

void PixSpriteFromTexture::Awake()
{
    Create(sizing, texture.Get(), anchor);
}

void PixSpriteFromTexture::OnDestroy()
{
    Clear();
    // The renderer may still refer to the generated material that Clear has just destroyed, so
    // that reference is dropped too.
    if (auto* renderer = GetComponent<CorvaEngine::Renderer>())
        renderer->set_material(nullptr);
}

namespace
{
void SpriteFromTextureMenu(CorvaEngine::ComponentMenuPath* attribute)
{
    CorvaEngine::ComponentMenuPath::Initialize(attribute, "Pix Toolkit/Sprite/PixSpriteFromTexture");
}
} // namespace

void PixSpriteFromTexture::Register(Nakri::ImageBuilder& image)
{
    // Only the three settings are registered as fields; generatedCollection and sprite are filled
    // again at run time.
    image.Class<PixSpriteFromTexture>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentMenuPath>(&SpriteFromTextureMenu)
        .Field("texture", &PixSpriteFromTexture::texture)
        .Field("sizing", &PixSpriteFromTexture::sizing)
        .Field("anchor", &PixSpriteFromTexture::anchor)
        .Method<&PixSpriteFromTexture::Awake>("Awake")
        .Method<&PixSpriteFromTexture::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
