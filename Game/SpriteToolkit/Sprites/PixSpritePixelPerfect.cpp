// Pixel-perfect sizing needs the toolkit camera, which the base sprite's
// own unit does not depend on.

#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Transform.h"

#include <cmath>
#include <numbers>

namespace PixToolkit
{
namespace
{
// Zero counts as positive, so an axis whose scale is 0 gets the full computed size instead of
// staying flat.
float PixelPerfectSign(float value)
{
    return value >= 0.0f ? 1.0f : -1.0f;
}
} // namespace

// Replaces the scale with one uniform size for the sprite's current depth and camera. Only the
// signs of the old scale are read, so mirrored axes stay mirrored and repeated calls do not
// compound. Nothing here tracks later camera or sprite movement; call again after either.
void PixBaseSprite::MakePixelPerfect()
{
    PixSpriteCollectionData* data = collection.Get();
    if (CorvaEngine::Object::IsAlive(data))
        if (PixSpriteCollectionData* resolved = data->get_ResolvedInstance())
            data = resolved;
    // Without a live collection both factors are 1, leaving the camera's size unscaled.
    const float inverseOrthoSize = CorvaEngine::Object::IsAlive(data) ? data->inverseOrthoSize : 1.0f;
    const float halfReferenceHeight = CorvaEngine::Object::IsAlive(data) ? data->halfReferenceHeight : 1.0f;
    const float z = get_transform()->get_position().z;
    float s = 1.0f;
    if (PixCamera* camera = PixCamera::CameraForLayer(get_gameObject()->get_layer()))
    {
        // Only logs; sizing still goes ahead with the collection's values.
        if (CorvaEngine::Object::IsAlive(data) && data->dataVersion <= 1)
            CorvaEngine::Debug::LogError(System::String::New(
                "The sprite's collection was built by an older toolkit; rebuild it for pixel-perfect sizing"));
        s = camera->GetSizeAtDistance(z - camera->get_transform()->get_position().z) * inverseOrthoSize *
            halfReferenceHeight;
    }
    else if (CorvaEngine::Camera* main = CorvaEngine::Camera::get_main())
    {
        // Orthographic size ignores depth: size 5 with inverseOrthoSize 0.2 gives 1.
        if (main->get_orthographic())
            s = main->get_orthographicSize() * inverseOrthoSize;
        else
            s = std::fabs(std::tan(main->get_fieldOfView() * std::numbers::pi_v<float> / 180.0f * 0.5f) *
                          (z - main->get_transform()->get_position().z)) *
                inverseOrthoSize;
    }
    else
        CorvaEngine::Debug::LogError(
            System::String::New("No camera draws the sprite; pixel-perfect sizing uses a scale of 1"));
    set_Scale(CorvaEngine::Vector3(s * PixelPerfectSign(scale.x), s * PixelPerfectSign(scale.y),
                                   s * PixelPerfectSign(scale.z)));
}
} // namespace PixToolkit
