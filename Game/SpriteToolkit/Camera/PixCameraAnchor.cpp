/*
 * Places an object at a point of a camera's area, once at start and again on every late update. A
 * toolkit camera that is not perspective supplies its extents, and the result is written as a
 * local position; any other camera supplies its pixel rectangle, and the result goes through
 * ScreenToWorldPoint to become a world position. Older stored fields are converted when first
 * read, then cleared so that the conversion happens once.
 */
#include "Game/SpriteToolkit/Camera/PixCameraAnchor.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixCameraAnchor::s_Class{Nakri::DescribeClass<PixCameraAnchor>("", "PixCameraAnchor")};

using CorvaEngine::Object;
using CorvaEngine::Rect;
using CorvaEngine::Vector3;

int32_t PixCameraAnchor::get_AnchorPoint()
{
    if (legacyAnchor != -1)
    {
        // The outer rows trade places and the column stays: 1 becomes 7, 8 becomes 2, and 3 to 5
        // are kept.
        if (legacyAnchor >= 0 && legacyAnchor <= 2)
            anchorPoint = legacyAnchor + 6;
        else if (legacyAnchor >= 6 && legacyAnchor <= 8)
            anchorPoint = legacyAnchor - 6;
        else
            anchorPoint = legacyAnchor;
        // The value -1 marks the conversion as done. Without it the next read would overwrite a
        // newer anchorPoint.
        legacyAnchor = -1;
    }
    return anchorPoint;
}

CorvaEngine::Camera* PixCameraAnchor::get_AnchorCamera()
{
    // The old field names a toolkit camera, so the engine camera is taken from the same object.
    // The cache key can stay as it is, since AnchorToolkitCamera notices that anchorCamera now
    // differs from it.
    if (Object::IsAlive(legacyCamera.Get()))
    {
        anchorCamera = legacyCamera->GetComponent<CorvaEngine::Camera>();
        legacyCamera = nullptr;
    }
    return anchorCamera.Get();
}

void PixCameraAnchor::set_AnchorCamera(CorvaEngine::Camera* value)
{
    anchorCamera = value;
    // An empty key forces a new lookup even when the same camera is assigned again.
    cameraCacheKey = nullptr;
}

PixCamera* PixCameraAnchor::AnchorToolkitCamera()
{
    // With a key set, a null result is cached too, so a PixCamera added later to the same object
    // is found only after set_AnchorCamera clears the key.
    if (cameraCacheKey.Get() != anchorCamera.Get() || !cameraCacheKey)
    {
        toolkitCameraCache = Object::IsAlive(anchorCamera.Get()) ? anchorCamera->GetComponent<PixCamera>() : nullptr;
        cameraCacheKey = anchorCamera.Get();
    }
    return toolkitCameraCache.Get();
}

CorvaEngine::Transform* PixCameraAnchor::CachedTransform()
{
    if (!transformCache)
        transformCache = get_transform();
    return transformCache.Get();
}

void PixCameraAnchor::UpdateTransform()
{
    // This call comes before AnchorToolkitCamera because it may replace anchorCamera, from which
    // the other one searches.
    CorvaEngine::Camera* cam = get_AnchorCamera();
    if (!Object::IsAlive(cam))
        return;
    CorvaEngine::Transform* transform = CachedTransform();
    const Vector3 position = transform->get_localPosition();
    PixCamera* tc = AnchorToolkitCamera();
    // A perspective toolkit camera is dropped here, which sends it down the same route as a plain
    // engine camera.
    if (Object::IsAlive(tc) && tc->get_SettingsRoot()->cameraSettings->projection == PixCameraSettings::kPerspective)
        tc = nullptr;
    Rect area;
    // Stays 1 on the plain camera route, where the area is already measured in pixels.
    float pixel = 1.0f;
    if (tc != nullptr)
    {
        area = anchorToNativeBounds ? tc->get_NativeScreenExtents() : tc->get_ScreenExtents();
        pixel = tc->GetSizeAtDistance(1.0f);
    }
    else
        area = Rect(0.0f, 0.0f, float(cam->get_pixelWidth()), float(cam->get_pixelHeight()));
    const int32_t anchor = get_AnchorPoint();
    Vector3 anchorPos;
    if (anchor >= 0 && anchor <= 8)
    {
        // The remainder picks the column and the quotient the row: anchor 7 gives 7 % 3 = 1, the
        // middle x, and 7 / 3 = 2, which is yMax.
        const float xs[3] = {area.get_xMin(), (area.get_xMin() + area.get_xMax()) / 2.0f, area.get_xMax()};
        const float ys[3] = {area.get_yMin(), (area.get_yMin() + area.get_yMax()) / 2.0f, area.get_yMax()};
        // The local z is carried over. On the plain camera route it also becomes the z passed to
        // ScreenToWorldPoint.
        anchorPos = Vector3(xs[anchor % 3], ys[anchor / 3], position.z);
    }
    const Vector3 target = anchorPos + Vector3(pixel * anchorOffsetPixels.x, pixel * anchorOffsetPixels.y, 0.0f);
    if (tc != nullptr)
    {
        // The extents are used directly as local coordinates, so the outcome depends on the
        // object's parent. The comparison avoids writing the transform on every frame when nothing
        // moved.
        if (!(position == target))
            transform->set_localPosition(target);
        return;
    }
    const Vector3 world = cam->ScreenToWorldPoint(target);
    if (!(transform->get_position() == world))
        transform->set_position(world);
}

void PixCameraAnchor::Start()
{
    UpdateTransform();
}

void PixCameraAnchor::LateUpdate()
{
    UpdateTransform();
}

void PixCameraAnchor::Register(Nakri::ImageBuilder& image)
{
    // The names are string literals, so renaming a C++ member does not rename the registered
    // field.
    image.Class<PixCameraAnchor>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("legacyAnchor", &PixCameraAnchor::legacyAnchor, Nakri::kFieldPrivate)
        .Field("anchorPoint", &PixCameraAnchor::anchorPoint, Nakri::kFieldPrivate)
        .Field("anchorToNativeBounds", &PixCameraAnchor::anchorToNativeBounds, Nakri::kFieldPrivate)
        .Field("anchorOffsetPixels", &PixCameraAnchor::anchorOffsetPixels, Nakri::kFieldPrivate)
        .Field("legacyCamera", &PixCameraAnchor::legacyCamera, Nakri::kFieldPrivate)
        .Field("anchorCamera", &PixCameraAnchor::anchorCamera, Nakri::kFieldPrivate)
        .Field("cameraCacheKey", &PixCameraAnchor::cameraCacheKey, Nakri::kFieldPrivate)
        .Field("toolkitCameraCache", &PixCameraAnchor::toolkitCameraCache, Nakri::kFieldPrivate)
        .Field("transformCache", &PixCameraAnchor::transformCache, Nakri::kFieldPrivate)
        .Method<&PixCameraAnchor::Start>("Start", Nakri::kMethodPrivate)
        .Method<&PixCameraAnchor::LateUpdate>("LateUpdate", Nakri::kMethodPrivate)
        .Method<&PixCameraAnchor::UpdateTransform>("UpdateTransform");
}
} // namespace PixToolkit
