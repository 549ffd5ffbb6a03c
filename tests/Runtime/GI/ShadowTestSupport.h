/*
 * Makes the inputs of shadow map setup from plain values, so a test can pick its camera, light and
 * quality without a scene. MakeSetupHeader ties the pieces together: it turns a SetupLight into
 * light data, builds the header on it, initializes the header from a culling context and a quality
 * setting, and then sets the map size. The matrix helpers at the end serve to judge what setup
 * produced.
 */
#pragma once

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/ShadowCulling.h"
#include "Runtime/GI/ShadowMapSetup.h"
#include "Runtime/Graphics/QualitySettings.h"

#include <cmath>
#include <memory>

// Shadow headers over a camera and a light made in code.
namespace shadowsetuptest
{
// A camera at the position looking down world -z.
inline ShadowCullingContext SetupCameraContext(const Vector3f& position, float shadowDistance = 100.0f,
                                        bool orthographic = false, float nearClip = 0.3f)
{
    ShadowCullingCamera c;
    c.cameraToWorld.SetTranslate(position);
    // With no rotation the negated translation is the whole inverse: for a camera at (0, 5, 0) the
    // world moves by (0, -5, 0).
    c.worldToCamera.SetTranslate(-position);
    if (orthographic)
        c.projection.SetOrtho(-10, 10, -10, 10, nearClip, 200.0f);
    else
        c.projection.SetPerspective(60.0f, 1.0f, nearClip, 200.0f);
    c.orthographic = orthographic;
    c.worldToClip = c.projection;
    c.worldToClip.Multiply(c.worldToCamera);
    c.nearClip = c.projectionNear = nearClip;
    c.farClip = c.projectionFar = 200.0f;
    c.fieldOfView = 60.0f;
    c.aspect = 1.0f;
    c.viewportWidth = 640.0f;
    c.viewportHeight = 480.0f;
    ShadowCullingContext context;
    SetupShadowCullingContext(c, nullptr, 0, nullptr, 1, context, shadowDistance);
    return context;
}

struct HeaderRelease
{
    void operator()(ShadowMapJobHeader* h) const { h->Release(); }
};
using HeaderPtr = std::unique_ptr<ShadowMapJobHeader, HeaderRelease>;

struct SetupLight
{
    int32_t type = kLightDirectional;
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f forward = Vector3f(0, -1, -0.3f);
    float range = 10.0f;
    float nearPlane = 0.2f;
};

inline SharedLightData* MakeSetupLightData(const SetupLight& l)
{
    SharedLightData* light = SharedLightData::Create(kMemDefault, 0);
    light->type = l.type;
    light->range = l.range;
    light->spotAngle = 60.0f;
    light->shadows.type = kShadowHard;
    light->shadows.nearPlane = l.nearPlane;
    const Vector3f z = Normalize(l.forward);
    // Cross(up, z) shrinks to nothing when the light points along the up axis, so a steep light
    // takes the z axis as up instead. The default forward normalizes to a y of about -0.96 and
    // still uses the y axis.
    const Vector3f up = std::fabs(z.y) > 0.99f ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0);
    const Vector3f x = Normalize(Cross(up, z));
    light->localToWorld.SetPositionAndAxes(l.position, x, Cross(z, x), z);
    Matrix4x4f::InvertAffine(light->localToWorld, light->worldToLocal);
    PrecalcLightData(*light);
    return light;
}

inline HeaderPtr MakeSetupHeader(const SetupLight& l, const ShadowCullingContext& context, const QualitySetting& quality,
                          bool cascades, int32_t size = 1024)
{
    SharedLightData* light = MakeSetupLightData(l);
    HeaderPtr h(CORVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(*light));
    // The creation reference is dropped only once the header has been built from the light.
    light->Release();
    TierGraphicsSettings tier;
    tier.useCascadedShadowMaps = cascades;
    InitShadowMapJobHeader(*h, context, quality, &tier, nullptr);
    SetShadowMapSize(*h, size);
    return h;
}

inline QualitySetting SetupQuality(int32_t cascades, int32_t projection = 1, float offset = 0.0f)
{
    QualitySetting q;
    q.shadows = 2;
    q.shadowCascades = cascades;
    q.shadowProjection = projection;
    q.shadowNearPlaneOffset = offset;
    q.shadowDistance = 100.0f;
    return q;
}

inline void SetCasterBox(ShadowMapJobHeader& h, const Vector3f& min, const Vector3f& max)
{
    h.casterMin = min;
    h.casterMax = max;
}

inline bool SetupMatrixFinite(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

inline Vector3f ProjectSetup(const Matrix4x4f& m, const Vector3f& p)
{
    // The division needs a w other than zero, which rules out points in the camera's own plane
    // under a perspective matrix.
    const Vector4f v = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    return Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
}
} // namespace shadowsetuptest
