/*
 * Computes the two values that scale toolkit sprites to a camera, and defines two smaller
 * behaviours that do not depend on it. Awake computes the scales and stores its helper as the
 * shared one; get_inst computes them again on each call that finds a helper, so a changed camera
 * or setting is picked up there. UpdateCollectionScaling chooses the camera, then fills scaleD and
 * scaleK together or leaves both untouched.
 */
#include "Game/SpriteToolkit/Legacy/PixPixelPerfectHelper.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cmath>
#include <string>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixPixelPerfectHelper::s_Class{
    Nakri::DescribeClass<PixPixelPerfectHelper>("", "PixPixelPerfectHelper")};
constinit Nakri::ClassInfo PixShaderOverride::s_Class{Nakri::DescribeClass<PixShaderOverride>("", "PixShaderOverride")};
constinit Nakri::ClassInfo PixEmptyBehaviour::s_Class{Nakri::DescribeClass<PixEmptyBehaviour>("", "PixEmptyBehaviour")};

PixPixelPerfectHelper* PixPixelPerfectHelper::inst = nullptr;

using CorvaEngine::Object;

namespace
{
// pi / 180 as the helper has always taken it.
constexpr float kHelperDegreesToRadians = 0.017453292f;
} // namespace

PixPixelPerfectHelper* PixPixelPerfectHelper::get_inst()
{
    if (!Object::IsAlive(inst))
    {
        // Runs for a destroyed helper as well as for none. A search without a result leaves inst
        // null, so the next call searches again.
        inst = Object::FindObjectOfType<PixPixelPerfectHelper>();
        if (inst == nullptr)
            return nullptr;
    }
    inst->UpdateCollectionScaling();
    return inst;
}

// Half the height seen at that distance: 90 degrees at 10 gives tan(45 degrees) * 10 = 10. The
// absolute value makes a distance of -10 give the same.
float PixPixelPerfectHelper::CalculateScaleForPerspectiveCamera(float fieldOfView, float zDistance)
{
    return std::fabs(std::tan(fieldOfView * kHelperDegreesToRadians * 0.5f) * zDistance);
}

void PixPixelPerfectHelper::UpdateCollectionScaling()
{
    // A live camera on this object replaces cam at every update. Without one, an assigned cam
    // stays, and the main camera is taken only when cam is empty.
    CorvaEngine::Camera* own = GetComponent<CorvaEngine::Camera>();
    if (Object::IsAlive(own))
        cam = own;
    else if (!cam)
        cam = CorvaEngine::Camera::get_main();
    if (!cam)
    {
        PixUtil::LogError("PixPixelPerfectHelper on '" + System::String::ToUtf8(get_name()) +
                          "': no camera; the scales stay as they are");
        return;
    }
    // Both values are divisors below, so a 0 would put infinity or NaN into the scales.
    const bool usable = std::isfinite(targetResolutionHeight) && targetResolutionHeight != 0.0f &&
                        std::isfinite(collectionOrthoSize) && collectionOrthoSize != 0.0f;
    if (!usable)
    {
        PixUtil::LogError("PixPixelPerfectHelper on '" + System::String::ToUtf8(get_name()) +
                          "': targetResolutionHeight and collectionOrthoSize must be finite and not 0; the scales "
                          "stay as they are");
        return;
    }
    const float ratio = float(collectionTargetHeight) / targetResolutionHeight;
    if (cam->get_orthographic())
    {
        // Depth does not change size in an orthographic view, so the factor is cleared, which also
        // removes one left from a perspective camera. With the default heights and an orthographic
        // size of 5, scaleK is 5.
        scaleD = 0.0f;
        scaleK = ratio * cam->get_orthographicSize() / collectionOrthoSize;
    }
    else
    {
        // scaleK + z * scaleD equals k * (z - camera z), the scale at world depth z. With the
        // defaults, 90 degrees and the camera at z = -10, k is 1 and scaleK is 10, so a sprite at
        // z = 0 gets 10.
        const float k = ratio * std::tan(cam->get_fieldOfView() * kHelperDegreesToRadians * 0.5f) / collectionOrthoSize;
        scaleD = k;
        scaleK = -k * cam->get_transform()->get_position().z;
    }
}

void PixPixelPerfectHelper::Awake()
{
    UpdateCollectionScaling();
    // The helper that woke last becomes the shared one.
    inst = this;
}

void PixShaderOverride::Start()
{
    auto giveOwnMaterial = [&](CorvaEngine::Component* component) -> bool
    {
        CorvaEngine::Renderer* renderer = component->GetComponent<CorvaEngine::Renderer>();
        if (!Object::IsAlive(renderer))
            return false;
        // The shader is set on a copy because other renderers may use the shared material and
        // would change with it.
        auto* copy = static_cast<CorvaEngine::Material*>(CorvaEngine::Material::StaticClass()->New());
        copy->Construct(renderer->get_sharedMaterial());
        copy->set_shader(shader.Get());
        renderer->set_material(copy);
        return true;
    };
    // The flag is set only once the renderer has its copy; without a live renderer the sprite
    // stays as it was.
    if (PixBaseSprite* sprite = GetComponent<PixBaseSprite>(); Object::IsAlive(sprite) && giveOwnMaterial(sprite))
        sprite->customMaterial = true;
    if (PixTextMesh* text = GetComponent<PixTextMesh>(); Object::IsAlive(text) && giveOwnMaterial(text))
        text->materialLocked = true;
}

void PixPixelPerfectHelper::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixPixelPerfectHelper>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("cam", &PixPixelPerfectHelper::cam)
        .Field("collectionTargetHeight", &PixPixelPerfectHelper::collectionTargetHeight)
        .Field("collectionOrthoSize", &PixPixelPerfectHelper::collectionOrthoSize)
        .Field("targetResolutionHeight", &PixPixelPerfectHelper::targetResolutionHeight)
        .Field("scaleD", &PixPixelPerfectHelper::scaleD)
        .Field("scaleK", &PixPixelPerfectHelper::scaleK)
        .Method<&PixPixelPerfectHelper::get_inst>("get_inst")
        .Method<&PixPixelPerfectHelper::UpdateCollectionScaling>("UpdateCollectionScaling",
                                                                 Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PixPixelPerfectHelper::CameraIsOrtho>("CameraIsOrtho")
        .Method<&PixPixelPerfectHelper::CalculateScaleForPerspectiveCamera>("CalculateScaleForPerspectiveCamera")
        .Method<&PixPixelPerfectHelper::Awake>("Awake");
    // Registering the helper brings in the other two classes too.
    PixShaderOverride::Register(image);
    PixEmptyBehaviour::Register(image);
}

void PixShaderOverride::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixShaderOverride>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("shader", &PixShaderOverride::shader)
        .Method<&PixShaderOverride::Start>("Start");
}

void PixEmptyBehaviour::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixEmptyBehaviour>().TypeAttributes(Nakri::kTypePublic);
}
} // namespace PixToolkit
