#pragma once

#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Managed/CorvaEngine/Transform.h"

namespace PixToolkit
{
// Pins its object to one of nine points of a camera's visible area, plus
// an offset in native pixels.
class PixCameraAnchor : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixCameraAnchor, CorvaEngine::MonoBehaviour)

public:
    // Converts a legacy anchor first (the older numbering swaps the rows).
    int32_t get_AnchorPoint();
    void set_AnchorPoint(int32_t value) { anchorPoint = value; }
    CorvaEngine::Vector2 get_AnchorOffsetPixels() const { return anchorOffsetPixels; }
    void set_AnchorOffsetPixels(CorvaEngine::Vector2 value) { anchorOffsetPixels = value; }
    bool get_AnchorToNativeBounds() const { return anchorToNativeBounds; }
    void set_AnchorToNativeBounds(bool value) { anchorToNativeBounds = value; }
    CorvaEngine::Camera* get_AnchorCamera();
    void set_AnchorCamera(CorvaEngine::Camera* value);
    void UpdateTransform();

    void Start();
    void LateUpdate();

    static void Register(Nakri::ImageBuilder& image);

    int32_t legacyAnchor = -1;
    int32_t anchorPoint = 6;
    bool anchorToNativeBounds = false;
    CorvaEngine::Vector2 anchorOffsetPixels;
    CorvaEngine::Ref<PixCamera> legacyCamera;
    CorvaEngine::Ref<CorvaEngine::Camera> anchorCamera;
    CorvaEngine::Ref<CorvaEngine::Camera> cameraCacheKey;
    CorvaEngine::Ref<PixCamera> toolkitCameraCache;
    CorvaEngine::Ref<CorvaEngine::Transform> transformCache;

private:
    PixCamera* AnchorToolkitCamera();
    CorvaEngine::Transform* CachedTransform();
};
} // namespace PixToolkit
