/*
 * Drives an engine camera so that, in orthographic mode, content laid out in native pixels is
 * scaled and placed to suit the actual screen. UpdateCameraMatrix is the centre: run on enable and
 * before culling, it finds the root of the inheritance chain, takes the first resolution override
 * there that matches the screen, turns it into a scale and an offset, and writes viewport rect and
 * projection to the engine camera. Settings, overrides and native size come from the root, while
 * zoom, viewport region and rect stay with the camera itself. The pass also stores target
 * resolution and extents, which the scale getters read later, so those reflect the last update.
 * Shared static state is the camera list, joined on awake or enable and left on destroy, and the
 * instance, which is the unclipped camera updated last.
 */
#include "Game/SpriteToolkit/Camera/PixCamera.h"

#include "Game/SpriteToolkit/PixUpdateManager.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Screen.h"
#include "Managed/CorvaEngine/SystemInfo.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixCameraSettings::s_Class{Nakri::DescribeClass<PixCameraSettings>("", "PixCameraSettings")};
constinit Nakri::ClassInfo PixCameraResolutionOverride::s_Class{
    Nakri::DescribeClass<PixCameraResolutionOverride>("", "PixCameraResolutionOverride")};
constinit Nakri::ClassInfo PixCamera::s_Class{Nakri::DescribeClass<PixCamera>("", "PixCamera")};
constinit PixCamera* PixCamera::instance = nullptr;
constinit System::Collections::Generic::List<PixCamera*>* PixCamera::allCameras = nullptr;

using CorvaEngine::Matrix4x4;
using CorvaEngine::Object;
using CorvaEngine::Rect;
using CorvaEngine::Vector2;

namespace
{
// Used for log messages, so it also copes with an object that is null or already destroyed.
std::string NameOf(Object* object)
{
    return Object::IsAlive(object) ? System::String::ToUtf8(object->get_name()) : std::string("(none)");
}

// A rotation about z by a quarter turn, +1 counter-clockwise or -1.
Matrix4x4 QuarterTurn(float direction)
{
    // Only the non-zero cells are written, here and in OrthoOffCenter, so both depend on a default
    // matrix being all zeros.
    Matrix4x4 m;
    m.m01 = -direction;
    m.m10 = direction;
    m.m22 = 1.0f;
    m.m33 = 1.0f;
    return m;
}
} // namespace

// ---- overrides

PixCameraResolutionOverride* PixCameraResolutionOverride::Default()
{
    auto* entry = static_cast<PixCameraResolutionOverride*>(StaticClass()->New());
    if (entry == nullptr)
        Nakri::Raise(nullptr);
    entry->name = System::String::New(kDefaultName);
    // A wildcard matches at any size, so entries placed after this one in an override list are
    // never reached.
    entry->matchBy = kWildcard;
    entry->autoScaleMode = kFitInside;
    entry->fitMode = kCenterFit;
    return entry;
}

// Sizes are in screen pixels. The aspect test avoids comparing two quotients: it computes the
// height the ratio would give for this width, so 16:9 at 1920 wide gives 1920 * 9 / 16 = 1080, and
// compares that with the real height within float tolerance. An unknown matchBy matches nothing.
bool PixCameraResolutionOverride::Match(int32_t pixelWidth, int32_t pixelHeight)
{
    switch (matchBy)
    {
    case kWildcard:
        return true;
    case kAspectRatio:
        return CorvaEngine::Mathf::Approximately(float(pixelWidth) * aspectRatioY / aspectRatioX, float(pixelHeight));
    case kResolution:
        return pixelWidth == width && pixelHeight == height;
    default:
        return false;
    }
}

// Version 0 data has no usable matchBy, so it is derived from the size: 0 x 0 and -1 x -1 both
// become the wildcard, and any other pair, including a mixed one such as 0 x 480, becomes an exact
// resolution.
void PixCameraResolutionOverride::Upgrade(int32_t fromVersion)
{
    if (fromVersion != 0)
        return;
    matchBy = (width == 0 && height == 0) || (width == -1 && height == -1) ? kWildcard : kResolution;
}

// ---- camera

Nakri::Array<PixCameraResolutionOverride*>* PixCamera::DefaultOverrides()
{
    auto* overrides = Nakri::Array<PixCameraResolutionOverride*>::New(1);
    overrides->GetData()[0] = PixCameraResolutionOverride::Default();
    return overrides;
}

// Created on first use, so go through this accessor rather than the static pointer, which stays
// null until then.
System::Collections::Generic::List<PixCamera*>* PixCamera::AllCameras()
{
    if (allCameras == nullptr)
        allCameras = System::Collections::Generic::List<PixCamera*>::New();
    return allCameras;
}

// Returns the first camera in list order whose culling mask includes the layer, or null when none
// does. Destroyed entries are skipped.
PixCamera* PixCamera::CameraForLayer(int32_t layer)
{
    // Wraps any integer into 0..31, which keeps the shift below defined: 33 becomes 1, and -1
    // becomes (-1 + 32) % 32 = 31.
    const int32_t bit = ((layer % 32) + 32) % 32;
    auto* cameras = AllCameras();
    for (int32_t i = 0; i < cameras->Count(); ++i)
    {
        PixCamera* camera = (*cameras)[i];
        if (!Object::IsAlive(camera))
            continue;
        CorvaEngine::Camera* engineCamera = camera->cachedCamera.Get();
        // The lookup result is not stored in the camera's cache, so this query leaves the cameras
        // it visits unchanged.
        if (!Object::IsAlive(engineCamera))
            engineCamera = camera->GetComponent<CorvaEngine::Camera>();
        if (engineCamera != nullptr && (uint32_t(engineCamera->get_cullingMask()) & (1u << bit)) != 0)
            return camera;
    }
    return nullptr;
}

// Follows inheritSettings until a camera inherits from nothing, from a destroyed camera or from
// itself, then caches the result. Later calls return the cached root without walking the chain.
PixCamera* PixCamera::get_SettingsRoot()
{
    if (settingsRootCache)
        return settingsRootCache.Get();
    // A chain that loops back would never end: it is cut where it repeats.
    PixCamera* root = this;
    for (int32_t steps = 0; Object::IsAlive(root->inheritSettings.Get()) && root->inheritSettings.Get() != root;
         ++steps)
    {
        // The step limit grows with the number of listed cameras, with 64 to spare, so an ordinary
        // chain ends before it. With 2 cameras inheriting from each other the walk stops once
        // steps reaches 67. The fallback root is cached too, so the error is not logged again on
        // the next call.
        if (steps > AllCameras()->Count() + 64)
        {
            CorvaEngine::Debug::LogError(System::String::New(
                ("Camera '" + NameOf(this) + "' inherits its settings in a loop; it uses its own").c_str()));
            root = this;
            break;
        }
        // A camera further up that already knows its root ends the walk early.
        if (root->settingsRootCache)
        {
            root = root->settingsRootCache.Get();
            break;
        }
        root = root->inheritSettings.Get();
    }
    settingsRootCache = root;
    return root;
}

void PixCamera::set_InheritSettings(PixCamera* value)
{
    if (inheritSettings.Get() == value)
        return;
    inheritSettings = value;
    // The next get_SettingsRoot walks the chain again. Assigning the field directly instead of
    // using this setter would keep the previously cached root in use.
    settingsRootCache = nullptr;
}

// Looks the component up again only when the cached one is missing or destroyed. Without a Camera
// on the object it returns null and logs an error on every call, so callers must check the result.
CorvaEngine::Camera* PixCamera::get_EngineCamera()
{
    if (!Object::IsAlive(cachedCamera.Get()))
    {
        cachedCamera = GetComponent<CorvaEngine::Camera>();
        if (!cachedCamera)
            CorvaEngine::Debug::LogError(
                System::String::New(("PixCamera '" + NameOf(this) + "' has no Camera on its object").c_str()));
    }
    return cachedCamera.Get();
}

// Picks the camera whose pixel size counts as the screen. A clipped camera's own rect covers just
// its region, so the camera it directly inherits from is asked instead, provided that one's rect
// equals unitRect. The result is null only when this camera's own engine camera is missing.
CorvaEngine::Camera* PixCamera::get_ScreenCamera()
{
    if (viewportClippingEnabled && Object::IsAlive(inheritSettings.Get()))
    {
        CorvaEngine::Camera* inherited = inheritSettings->get_EngineCamera();
        if (inherited != nullptr && inherited->get_rect() == unitRect)
            return inherited;
    }
    return get_EngineCamera();
}

PixCameraResolutionOverride* PixCamera::get_CurrentResolutionOverride()
{
    PixCamera* root = get_SettingsRoot();
    CorvaEngine::Camera* screen = get_ScreenCamera();
    if (screen == nullptr)
        return nullptr;
    const int32_t width = screen->get_pixelWidth(), height = screen->get_pixelHeight();
    const int32_t count = Nakri::Array<PixCameraResolutionOverride*>::LengthOf(root->resolutionOverrides);
    // The first match wins, so the order of the list matters: specific entries have to come before
    // a wildcard. Null entries are skipped, and with no match the callers fall back to scale 1 and
    // offset 0.
    for (int32_t i = 0; i < count; ++i)
        if (PixCameraResolutionOverride* entry = root->resolutionOverrides->GetData()[i];
            entry != nullptr && entry->Match(width, height))
            return entry;
    return nullptr;
}

void PixCamera::set_ZoomFactor(float value)
{
    // The floor keeps the factor above zero, which ProjectionForOverride demands and its division
    // by the zoom needs.
    zoomFactor = std::max(0.01f, value);
}

float PixCamera::get_ZoomScale() const
{
    return 1.0f / std::max(0.001f, zoomFactor);
}

// Gives screen pixels per world unit from the last update: 1920 pixels across an extent 19.2 wide
// give 100. Before the first update, or with an empty extent, the answer is 1. The negated
// comparisons also catch NaN.
float PixCamera::get_ScreenToWorldScale() const
{
    if (!(screenExtents.width > 0.0f) || !(targetResolution.x > 0.0f))
        return 1.0f;
    return targetResolution.x / screenExtents.width;
}

void PixCamera::set_ZoomScale(float value)
{
    // Zoom scale is the reciprocal of the factor, and both limits apply: 0 is raised to 0.001 and
    // gives factor 1000, while 200 would give 0.005 and is held at 0.01.
    set_ZoomFactor(1.0f / std::max(0.001f, value));
}

Vector2 PixCamera::get_CurrentOverrideScale()
{
    PixCamera* root = get_SettingsRoot();
    return GetScaleForOverride(root, root->get_CurrentResolutionOverride(), targetResolution.x, targetResolution.y);
}

// World size of one native pixel, before zoom and override scale. In perspective it grows with
// distance: the angle is halved and turned into radians, so 90 degrees at distance 10 shows
// tan(45°) * 10 * 2 = 20 units, or 0.02 per pixel at native height 1000. In orthographic mode
// distance has no effect: 100 pixels per meter gives 0.01, and so does an orthographic size of 5
// at native height 1000. Settings that would divide by zero give 1.
float PixCamera::GetSizeAtDistance(float distance)
{
    PixCamera* root = get_SettingsRoot();
    const PixCameraSettings* s = root->cameraSettings;
    const float nativeHeight = float(root->nativeResolutionHeight);
    if (s->projection == PixCameraSettings::kPerspective)
        return nativeHeight > 0.0f ? std::tan(cameraSettings->fieldOfView * std::numbers::pi_v<float> / 360.0f) *
                                         distance * 2.0f / nativeHeight
                                   : 1.0f;
    if (s->projection != PixCameraSettings::kOrthographic)
        return 1.0f;
    if (s->orthographicType == PixCameraSettings::kPixelsPerMeter)
        return s->orthographicPixelsPerMeter > 0.0f ? 1.0f / s->orthographicPixelsPerMeter : 1.0f;
    if (s->orthographicType == PixCameraSettings::kOrthographicSize)
        return nativeHeight > 0.0f ? s->orthographicSize * 2.0f / nativeHeight : 1.0f;
    return 1.0f;
}

// Returns screen pixels per native pixel on each axis. A null override, or a size that is not
// positive in a mode that needs one, gives 1.
Vector2 PixCamera::GetScaleForOverride(PixCamera* root, PixCameraResolutionOverride* override, float width,
                                       float height)
{
    if (override == nullptr)
        return Vector2(1.0f, 1.0f);
    const float nw = float(root->nativeResolutionWidth), nh = float(root->nativeResolutionHeight);
    const bool sized = nw > 0.0f && nh > 0.0f && width > 0.0f && height > 0.0f;
    // Takes the smaller of the two ratios, so the whole native area stays visible. For 1920 x 1080
    // over 1024 x 768, 1.78 is not below 1.33, so the height decides: 1080 / 768 = 1.41. Filling
    // the screen takes the larger ratio, 1920 / 1024 = 1.88, and cuts off top and bottom.
    auto fitInside = [&] { return width / height < nw / nh ? width / nw : height / nh; };
    float s = 1.0f;
    switch (override->autoScaleMode)
    {
    case PixCameraResolutionOverride::kFixedScale:
        // Taken as it is, even if zero or negative; ProjectionForOverride then refuses to build a
        // matrix from it.
        s = override->scale;
        break;
    case PixCameraResolutionOverride::kMatchWidth:
        s = sized ? width / nw : 1.0f;
        break;
    case PixCameraResolutionOverride::kMatchHeight:
        s = sized ? height / nh : 1.0f;
        break;
    case PixCameraResolutionOverride::kFitInside:
        s = sized ? fitInside() : 1.0f;
        break;
    case PixCameraResolutionOverride::kStretch:
        // The one mode whose x and y scales can differ, so it may distort the image.
        return sized ? Vector2(width / nw, height / nh) : Vector2(1.0f, 1.0f);
    case PixCameraResolutionOverride::kWholeMultiple:
        s = sized ? fitInside() : 1.0f;
        // Above 1 the scale drops to a whole number, 2.7 to 2; otherwise it drops to a power of
        // two, 0.6 to 0.5 and 0.3 to 0.25. A scale of exactly 1 stays 1.
        s = s > 1.0f ? std::floor(s) : std::pow(2.0f, std::floor(std::log2(s)));
        break;
    case PixCameraResolutionOverride::kFillScreen:
        s = sized ? std::max(width / nw, height / nh) : 1.0f;
        break;
    default:
        s = 1.0f;
        break;
    }
    return Vector2(s, s);
}

// Offset of the visible window's lower left corner, in screen pixels. Entries that do not centre
// return their own offset negated, because moving the window left makes the content appear further
// right.
Vector2 PixCamera::GetOffsetForOverride(PixCamera* root, PixCameraResolutionOverride* override, Vector2 scale,
                                        float width, float height)
{
    if (override == nullptr)
        return Vector2();
    if (override->fitMode == PixCameraResolutionOverride::kCenterFit)
    {
        // With the origin at the bottom left, centring needs a shift: native width 960 at scale 2
        // on a 2000 pixel screen gives (1920 - 2000) / 2 = -40, a margin of 40 pixels on each
        // side. Rounding keeps the shift on whole pixels. With a centred origin the window is
        // already symmetric, so no shift is needed.
        if (root->cameraSettings->orthographicOrigin == PixCameraSettings::kBottomLeft)
            return Vector2(std::nearbyint((scale.x * float(root->nativeResolutionWidth) - width) / 2.0f),
                           std::nearbyint((scale.y * float(root->nativeResolutionHeight) - height) / 2.0f));
        return Vector2();
    }
    return Vector2(-override->offsetPixels.x, -override->offsetPixels.y);
}

// Orthographic projection with an extra scale on x and y. The scale is applied to the diagonal
// alone, so the visible range is left / sx to right / sx: -40 to 1960 with sx 2 shows -20 to 980.
// Opposite edges must differ, as must the near and far planes, since their differences are
// divisors.
Matrix4x4 PixCamera::OrthoOffCenter(float sx, float sy, float left, float right, float bottom, float top,
                                    float nearPlane, float farPlane)
{
    Matrix4x4 m;
    m.m00 = sx * 2.0f / (right - left);
    m.m03 = -(right + left) / (right - left);
    m.m11 = sy * 2.0f / (top - bottom);
    m.m13 = -(top + bottom) / (top - bottom);
    m.m22 = -2.0f / (farPlane - nearPlane);
    m.m23 = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m.m33 = 1.0f;
    return m;
}

// Builds the matrix into result and returns false, leaving result untouched, when sizes, scale or
// zoom make it impossible. On the way it also sets the engine camera's rect and stores both
// extents. It uses cachedCamera directly, so get_EngineCamera must have found a camera first.
bool PixCamera::ProjectionForOverride(PixCamera* root, PixCameraResolutionOverride* override, bool halfPixelAllowed,
                                      float width, float height, Matrix4x4& result)
{
    const PixCameraSettings* s = root->cameraSettings;
    const float nw = float(root->nativeResolutionWidth), nh = float(root->nativeResolutionHeight);
    if (!(width > 0.0f && height > 0.0f && nw > 0.0f && nh > 0.0f) ||
        (s->orthographicType == PixCameraSettings::kPixelsPerMeter && !(s->orthographicPixelsPerMeter > 0.0f)) ||
        !(zoomFactor > 0.0f))
        return false;
    CorvaEngine::Camera* cam = cachedCamera.Get();
    Vector2 scale = GetScaleForOverride(root, override, width, height);
    if (!(scale.x > 0.0f && scale.y > 0.0f))
        return false;
    const Vector2 offset = GetOffsetForOverride(root, override, scale, width, height);
    float sx = scale.x, sy = scale.y;
    const float ox = offset.x, oy = offset.y;
    float left = ox, right = ox + width, bottom = oy, top = oy + height;
    Vector2 nativeOffset;
    bool clipped = false;
    const bool centred = s->orthographicOrigin == PixCameraSettings::kCenter;
    if (viewportClippingEnabled && Object::IsAlive(inheritSettings.Get()))
    {
        // The region is given in native pixels, x and y for the corner and z and w for the size;
        // fractions are dropped.
        const float rx = std::trunc(viewportRegion.x), ry = std::trunc(viewportRegion.y);
        const float rw = std::trunc(viewportRegion.z), rh = std::trunc(viewportRegion.w);
        const float ph = height / sy, pw = width / sx;
        // Converts the corner to a fraction of the screen. With scale 2, screen width 2000 and
        // offset -40, a region starting at 100 gives 100 / 1000 + 40 / 2000 = 0.12, which is pixel
        // 240. For a centred origin the offset above is 0 in centre fit, and the margin is added
        // below instead, leading to the same 0.12.
        float vy = ry / ph - oy / height, vx = rx / pw - ox / width;
        if (centred)
        {
            vy += (height - sy * nh) / height / 2.0f;
            vx += (width - sx * nw) / width / 2.0f;
        }
        const Rect viewport(vx, vy, rw / pw, rh / ph);
        if (!(cam->get_rect() == viewport))
            cam->set_rect(viewport);
        // Fraction of the screen the region covers after being cut at the right edge. The
        // projection has to span just the visible part, or the image would be squeezed into the
        // cut viewport.
        float fx = std::min(1.0f - viewport.get_xMin(), viewport.width);
        float fy = std::min(1.0f - viewport.get_yMin(), viewport.height);
        float dy = sy * ry - oy, dx = sx * rx - ox;
        if (centred)
        {
            dx -= sx * nw / 2.0f;
            dy -= sy * nh / 2.0f;
        }
        // A region that starts left of the screen loses that part. With xMin -0.1, width 0.5 and a
        // 1000 pixel screen, the window starts 100 pixels later and spans 0.4, or 400 pixels. The
        // y axis works the same way.
        if (viewport.get_xMin() < 0.0f)
        {
            dx -= viewport.get_xMin() * width;
            fx = viewport.get_xMin() + viewport.width;
        }
        if (viewport.get_yMin() < 0.0f)
        {
            dy -= viewport.get_yMin() * height;
            fy = viewport.get_yMin() + viewport.height;
        }
        left = ox + dx;
        right = left + fx * width;
        bottom = oy + dy;
        top = bottom + fy * height;
        clipped = true;
    }
    else
    {
        if (!(cam->get_rect() == cameraSettings->rect))
            cam->set_rect(cameraSettings->rect);
        if (centred)
        {
            // World zero sits in the middle of the native area, so both the native rect and the
            // window move back by half their size.
            nativeOffset = Vector2(-nw / 2.0f, -nh / 2.0f);
            left -= width / 2.0f;
            right -= width / 2.0f;
            bottom -= height / 2.0f;
            top -= height / 2.0f;
        }
    }
    const int32_t platform = CorvaEngine::Application::get_platform();
    // Half a screen pixel, added to the window in x and subtracted in y below. It goes into the
    // matrix only; the stored extents stay unshifted.
    const float d =
        (platform == 2 || platform == 7) && halfPixelAllowed && CorvaEngine::SystemInfo::get_graphicsShaderLevel() < 40
            ? 0.5f
            : 0.0f;
    // World units per native pixel before zoom: 100 pixels per meter gives 0.01, and a size of 5
    // at native height 1000 gives 10 / 1000 = 0.01.
    float unit = s->orthographicSize;
    if (s->orthographicType == PixCameraSettings::kPixelsPerMeter)
        unit = 1.0f / s->orthographicPixelsPerMeter;
    else if (s->orthographicType == PixCameraSettings::kOrthographicSize)
        unit = s->orthographicSize * 2.0f / nh;
    if (!clipped)
    {
        const Rect viewport = cam->get_rect();
        // On-screen fraction of the rect: xMin 0.75 with width 0.5 leaves 0.25, which multiplies
        // sx by 4. A rect wholly off screen leaves the scale alone, so nothing is divided by zero.
        // The clipped branch has already allowed for its viewport.
        const float cw = std::min(viewport.width, 1.0f - viewport.get_xMin());
        const float ch = std::min(viewport.height, 1.0f - viewport.get_yMin());
        if (cw > 0.0f && ch > 0.0f)
        {
            sx /= cw;
            sy /= ch;
        }
    }
    // Zoom 2 halves the visible extents, so content appears twice as large.
    const float z = 1.0f / zoomFactor;
    const float c = z * unit;
    screenExtents = Rect(left * c / sx, bottom * c / sy, (right - left) * c / sx, (top - bottom) * c / sy);
    nativeScreenExtents = Rect(c * nativeOffset.x, c * nativeOffset.y, c * nw, c * nh);
    if (right == left || top == bottom)
        return false;
    result = OrthoOffCenter(sx, sy, z * (left + d) * unit, z * (right + d) * unit, z * (bottom - d) * unit,
                            z * (top - d) * unit, cam->get_nearClipPlane(), cam->get_farClipPlane());
    return true;
}

// Brings older data up to date once; storing the current version at the end makes later calls
// return at once. It must run before the settings are read, which is why both Awake and
// UpdateCameraMatrix start with it.
void PixCamera::Upgrade()
{
    if (version == kCurrentVersion)
        return;
    const int32_t old = version;
    if (old == 0)
    {
        cameraSettings->projection = PixCameraSettings::kOrthographic;
        cameraSettings->orthographicType = PixCameraSettings::kPixelsPerMeter;
        cameraSettings->orthographicPixelsPerMeter = 1.0f;
        cameraSettings->orthographicOrigin = PixCameraSettings::kBottomLeft;
        for (int32_t i = 0; i < Nakri::Array<PixCameraResolutionOverride*>::LengthOf(resolutionOverrides); ++i)
            if (PixCameraResolutionOverride* entry = resolutionOverrides->GetData()[i])
                entry->Upgrade(0);
        if (CorvaEngine::Camera* cam = GetComponent<CorvaEngine::Camera>())
        {
            cameraSettings->rect = cam->get_rect();
            if (!cam->get_orthographic())
            {
                cameraSettings->projection = PixCameraSettings::kPerspective;
                // UpdateCameraMatrix divides the field of view by the zoom, so it is multiplied in
                // here to keep the picture the same: 60 degrees at zoom 2 is stored as 120 and
                // comes out as 60 again.
                cameraSettings->fieldOfView = cam->get_fieldOfView() * zoomFactor;
            }
            cam->set_hideFlags(CorvaEngine::HideFlags(3));
        }
    }
    CorvaEngine::Debug::Log(
        System::String::New(("PixCamera '" + NameOf(this) + "' upgraded from version " + std::to_string(old)).c_str()));
    version = kCurrentVersion;
}

void PixCamera::UpdateCameraMatrix()
{
    Upgrade();
    if (!viewportClippingEnabled)
        instance = this;
    CorvaEngine::Camera* cam = get_EngineCamera();
    // Without an engine camera there is nothing to drive (logged above).
    if (cam == nullptr)
        return;
    PixCamera* root = get_SettingsRoot();
    const PixCameraSettings* s = root->cameraSettings;
    // Restored before the screen size is read below, because ProjectionForOverride may have left a
    // clipped viewport here on the previous pass. The clipped rect is then set again from the
    // fresh size.
    if (!(cam->get_rect() == cameraSettings->rect))
        cam->set_rect(cameraSettings->rect);
    // Cannot be null here, since it falls back to the engine camera already checked above.
    CorvaEngine::Camera* screen = get_ScreenCamera();
    targetResolution = Vector2(float(screen->get_pixelWidth()), float(screen->get_pixelHeight()));
    if (s->projection == PixCameraSettings::kPerspective)
    {
        if (cam->get_orthographic())
            cam->set_orthographic(false);
        // Zooming out widens the angle, which has to stay below 180 degrees for a perspective
        // projection to exist.
        const float fov = std::min(179.9f, s->fieldOfView / std::max(0.001f, zoomFactor));
        if (cam->get_fieldOfView() != fov)
            cam->set_fieldOfView(fov);
        const float aspect = cam->get_aspect();
        // Perspective has no fixed world extent, so both rects hold a window 2 high and 2 * aspect
        // wide around the origin.
        screenExtents = nativeScreenExtents = Rect(-aspect, -1.0f, 2.0f * aspect, 2.0f);
        cam->ResetProjectionMatrix();
        return;
    }
    if (!cam->get_orthographic())
        cam->set_orthographic(true);
    Matrix4x4 matrix;
    // On failure the engine camera keeps the projection it had.
    if (!ProjectionForOverride(root, root->get_CurrentResolutionOverride(), true, targetResolution.x,
                               targetResolution.y, matrix))
        return;
    const int32_t orientation = int32_t(CorvaEngine::Screen::get_orientation());
    // Multiplying from the left turns the finished image rather than the world, so the extents
    // stored earlier are unaffected.
    if (CorvaEngine::Application::get_platform() == 21 && (orientation == 3 || orientation == 4))
        matrix = QuarterTurn(orientation == 4 ? 1.0f : -1.0f) * matrix;
    // Writing only on a difference spares the engine a projection change on each frame where
    // nothing moved.
    if (!(cam->get_projectionMatrix() == matrix))
        cam->set_projectionMatrix(matrix);
}

// Awake and OnEnable both call this, so the check keeps a camera from being listed twice.
void PixCamera::AddToAllCameras()
{
    auto* cameras = AllCameras();
    for (int32_t i = 0; i < cameras->Count(); ++i)
        if ((*cameras)[i] == this)
            return;
    cameras->Add(this);
}

void PixCamera::Awake()
{
    Upgrade();
    AddToAllCameras();
    PixCamera* root = get_SettingsRoot();
    // The sort mode is applied here alone, so changing the setting after awake does not reach the
    // engine camera.
    if (root->cameraSettings->projection == PixCameraSettings::kPerspective)
        if (CorvaEngine::Camera* cam = get_EngineCamera())
            cam->set_transparencySortMode(
                CorvaEngine::TransparencySortMode(root->cameraSettings->transparencySortMode));
}

void PixCamera::OnEnable()
{
    UpdateCameraMatrix();
    if (!viewportClippingEnabled)
        instance = this;
    AddToAllCameras();
}

// Doing this just before culling lets changes of screen size, zoom or orientation take effect in
// the same frame. The queues are flushed first, ahead of the new matrix.
void PixCamera::OnPreCull()
{
    PixUpdateManager::FlushQueues();
    UpdateCameraMatrix();
}

void PixCamera::OnDestroy()
{
    auto* cameras = AllCameras();
    // Going backwards keeps the remaining indexes valid while entries are removed.
    for (int32_t i = cameras->Count() - 1; i >= 0; --i)
        if ((*cameras)[i] == this)
            cameras->RemoveAt(i);
    // No other camera is promoted here; the instance stays null until an unclipped camera next
    // updates.
    if (instance == this)
        instance = nullptr;
}

// Describes the three classes to the managed runtime. The strings are separate from the C++ names,
// so renaming a member does not rename what the runtime sees. The settings root cache is not among
// the registered fields; it is rebuilt on demand by get_SettingsRoot.
void PixCamera::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    image.Class<PixCameraSettings>()
        .TypeAttributes(kPublicSerializable)
        .Field("projection", &PixCameraSettings::projection)
        .Field("orthographicSize", &PixCameraSettings::orthographicSize)
        .Field("orthographicPixelsPerMeter", &PixCameraSettings::orthographicPixelsPerMeter)
        .Field("orthographicOrigin", &PixCameraSettings::orthographicOrigin)
        .Field("orthographicType", &PixCameraSettings::orthographicType)
        .Field("transparencySortMode", &PixCameraSettings::transparencySortMode)
        .Field("fieldOfView", &PixCameraSettings::fieldOfView)
        .Field("rect", &PixCameraSettings::rect);
    image.Class<PixCameraResolutionOverride>()
        .TypeAttributes(kPublicSerializable)
        .Field("name", &PixCameraResolutionOverride::name)
        .Field("matchBy", &PixCameraResolutionOverride::matchBy)
        .Field("width", &PixCameraResolutionOverride::width)
        .Field("height", &PixCameraResolutionOverride::height)
        .Field("aspectRatioX", &PixCameraResolutionOverride::aspectRatioX)
        .Field("aspectRatioY", &PixCameraResolutionOverride::aspectRatioY)
        .Field("scale", &PixCameraResolutionOverride::scale)
        .Field("offsetPixels", &PixCameraResolutionOverride::offsetPixels)
        .Field("autoScaleMode", &PixCameraResolutionOverride::autoScaleMode)
        .Field("fitMode", &PixCameraResolutionOverride::fitMode);
    image.Class<PixCamera>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("version", &PixCamera::version)
        .Field("cameraSettings", &PixCamera::cameraSettings)
        .Field("resolutionOverrides", &PixCamera::resolutionOverrides)
        .Field("inheritSettings", &PixCamera::inheritSettings)
        .Field("nativeResolutionWidth", &PixCamera::nativeResolutionWidth)
        .Field("nativeResolutionHeight", &PixCamera::nativeResolutionHeight)
        .Field("cachedCamera", &PixCamera::cachedCamera, Nakri::kFieldPrivate)
        .Field("viewportClippingEnabled", &PixCamera::viewportClippingEnabled)
        .Field("viewportRegion", &PixCamera::viewportRegion)
        .Field("targetResolution", &PixCamera::targetResolution, Nakri::kFieldPrivate)
        .Field("zoomFactor", &PixCamera::zoomFactor, Nakri::kFieldPrivate)
        .Field("forceResolutionInEditor", &PixCamera::forceResolutionInEditor, Nakri::kFieldPrivate)
        .Field("previewResolution", &PixCamera::previewResolution, Nakri::kFieldPrivate)
        .Field("screenExtents", &PixCamera::screenExtents, Nakri::kFieldPrivate)
        .Field("nativeScreenExtents", &PixCamera::nativeScreenExtents, Nakri::kFieldPrivate)
        .Field("unitRect", &PixCamera::unitRect, Nakri::kFieldPrivate)
        .Method<&PixCamera::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&PixCamera::OnEnable>("OnEnable", Nakri::kMethodPrivate)
        .Method<&PixCamera::OnPreCull>("OnPreCull", Nakri::kMethodPrivate)
        .Method<&PixCamera::OnDestroy>("OnDestroy", Nakri::kMethodPrivate);
}
} // namespace PixToolkit
