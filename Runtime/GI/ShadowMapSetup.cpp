/*
 * Sets up one light's shadow map: how large it is, which format it uses, who casts into it and
 * through which matrices. BeginShadowMapJob runs first, on the caller's thread, and fills a
 * reference-counted header from the light, the camera context, the quality settings and the device
 * caps. The setup job then works on that header alone: it gathers the casters, builds the matrices
 * for the light's kind and, for directional lights, marks which cascades each caster is drawn
 * into. The order matters, because the matrices are fitted to the gathered caster bounds and the
 * cascade masks need finished cascades. What the job writes may be read only after WaitForSetup,
 * which the header's destructor calls too.
 */
#include "Runtime/GI/ShadowMapSetup.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/ReplacementSubShader.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace
{
// Rows look along +X, -X, +Y, -Y, +Z and -Z in that order. The third vector is the opposite of the
// look direction and equals the cross product of the first two, so a changed row must stay
// right-handed or the face comes out mirrored.
const ShadowCubeFace s_ShadowCubeFaces[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

// A power of two itself, so rounding a size up to the next power never passes it.
constexpr int32_t kShadowMapMaxEdge = 8192;

// Rounds up to a power of two between 1 and the edge limit: 1024 stays 1024 and 1025 becomes 2048.
int32_t ShadowMapNextPowerOfTwo(double value)
{
    // Written as a negated comparison so that NaN also ends here and gives 1.
    if (!(value > 1.0))
        return 1;
    // Huge and infinite values leave before the loop, where the shift would otherwise overflow.
    if (value >= double(kShadowMapMaxEdge))
        return kShadowMapMaxEdge;
    int32_t p = 1;
    while (double(p) < value)
        p <<= 1;
    return p;
}

// Treats a box as empty when it is still at its inverted infinite start, when any axis has min
// above max, or when a coordinate is NaN, since the negated test fails on NaN. A box of a single
// point, with min equal to max, is not empty.
bool ShadowBoundsEmpty(const Vector3f& min, const Vector3f& max)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (min.x == inf && min.y == inf && min.z == inf) || (max.x == -inf && max.y == -inf && max.z == -inf) ||
           !(min.x <= max.x && min.y <= max.y && min.z <= max.z);
}

// Texture space from clip space: x, y and z scaled by 0.5 and moved by 0.5.
Matrix4x4f ShadowTextureScaleOffset()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = m.Get(1, 1) = m.Get(2, 2) = 0.5f;
    m.Get(0, 3) = m.Get(1, 3) = m.Get(2, 3) = 0.5f;
    return m;
}

// Takes a clip-space point back to camera space, with the divide by w that a perspective
// projection needs. A w of exactly zero is replaced by 1 to keep the division defined.
Vector3f ShadowFrustumPoint(const Matrix4x4f& inverseProjection, float x, float y, float z)
{
    const Vector4f p = inverseProjection.MultiplyVector4(Vector4f(x, y, z, 1.0f));
    const float w = p.w != 0.0f ? p.w : 1.0f;
    return Vector3f(p.x / w, p.y / w, p.z / w);
}

// The camera-space corners of the frustum between two view depths: near
// rectangle then far one.
void ShadowFrustumSlice(const Matrix4x4f& inverseProjection, bool orthographic, float nearDepth, float farDepth,
                        Vector3f out[8])
{
    // The corners go round the rectangle, and out[i] and out[i + 4] belong to the same one.
    // ShadowSliceSphere relies on the first four being the near rectangle and the last four the
    // far one.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f n = ShadowFrustumPoint(inverseProjection, corners[i][0], corners[i][1], -1.0f);
        // The camera looks along negative z, so a view depth is the negated z.
        const float nearZ = -n.z;
        for (int e = 0; e < 2; ++e)
        {
            const float depth = e == 0 ? nearDepth : farDepth;
            Vector3f p;
            // Orthographic edges run parallel, so x and y hold at every depth. Perspective edges
            // meet at the eye, so the near corner is scaled along its ray: with the near plane at
            // 0.5, a depth of 10 multiplies it by 20.
            if (orthographic || nearZ <= 0.0f)
                p = Vector3f(n.x, n.y, -depth);
            else
                p = n * (depth / nearZ);
            out[i + 4 * e] = p;
        }
    }
}

// The smallest sphere about the slice's axis that holds its corners.
void ShadowSliceSphere(const Vector3f corners[8], Vector3f& centre, float& radius)
{
    Vector3f nearCentre(0, 0, 0), farCentre(0, 0, 0);
    for (int i = 0; i < 4; ++i)
    {
        nearCentre += corners[i] * 0.25f;
        farCentre += corners[4 + i] * 0.25f;
    }
    // Here a and b become the largest distances from a rectangle's centre to its corners, near and
    // far.
    float a = 0.0f, b = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        a = std::max(a, Magnitude(corners[i] - nearCentre));
        b = std::max(b, Magnitude(corners[4 + i] - farCentre));
    }
    const Vector3f axis = farCentre - nearCentre;
    const float length = Magnitude(axis);
    float s = 0.0f;
    // Solves s² + a² = (length - s)² + b², the point on the axis equally far from near and far
    // corners. With a = 1, b = 2 and length 4, s = 19 / 8 = 2.375. A wide, short slice with b = 10
    // would give about 14.4, which is clamped to 4, the far rectangle's centre. The final division
    // turns s into a fraction of the axis; a slice without length keeps 0.
    if (length > 1e-6f)
        s = std::min(std::max((length * length + b * b - a * a) / (2.0f * length), 0.0f), length) / length;
    centre = nearCentre + axis * s;
    // Measured from the corners instead of taken from the formula, so the sphere still holds them
    // all when s was clamped.
    radius = 0.0f;
    for (int i = 0; i < 8; ++i)
        radius = std::max(radius, Magnitude(corners[i] - centre));
}

void ShadowSetOrtho(Matrix4x4f& m, float halfWidth, float halfHeight, float nearClip, float farClip)
{
    m.SetOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, nearClip, farClip);
}

// Fits one orthographic projection per cascade around its slice of the camera frustum, then masks
// the casters, then places each cascade in its tile of the shared map. Needs the caster bounds
// from GatherShadowCasters and the split fractions, axes and map size already in the header. A
// cascade that cannot show anything leaves the loop early and is never marked enabled.
void ComputeDirectionalCascades(ShadowMapJobHeader& h)
{
    const int32_t count = h.cascadeCount;
    // The grid has to match SetShadowMapSize, which halves the height for two cascades.
    switch (count)
    {
    case 2:
        h.gridColumns = 2;
        h.gridRows = 1;
        break;
    case 4:
        h.gridColumns = 2;
        h.gridRows = 2;
        break;
    default:
        h.gridColumns = 1;
        h.gridRows = 1;
        break;
    }
    h.tileWidth = h.width / h.gridColumns;
    h.tileHeight = h.height / h.gridRows;

    const ShadowCullingContext& context = h.context;
    const Matrix4x4f& projection = h.cameraProjection;
    Matrix4x4f inverseProjection;
    // A projection that cannot be inverted falls back to identity, which keeps the corner
    // calculations defined.
    if (!Matrix4x4f::Invert(projection, inverseProjection))
        inverseProjection.SetIdentity();
    const float projectionNear = context.projectionNear;
    const float projectionFar = context.projectionFar;
    const bool orthographic = context.orthographic != 0;
    const bool sphereFit = h.projectionMode == 1;
    const bool emptyCasters = ShadowBoundsEmpty(h.casterMin, h.casterMax);
    const Vector3f casterCentre = (h.casterMin + h.casterMax) * 0.5f;
    const float casterHalfDiagonal = emptyCasters ? 0.0f : Magnitude(h.casterMax - h.casterMin) * 0.5f;
    const Vector3f& right = h.right;
    const Vector3f& up = h.up;
    const Vector3f& forward = h.forward;
    const Matrix4x4f textureSpace = ShadowTextureScaleOffset();

    for (int32_t c = 0; c < count; ++c)
    {
        ShadowCascadeRecord& cascade = h.cascades[c];
        cascade = ShadowCascadeRecord();
        cascade.lightFrame.SetIdentity();
        cascade.view.SetIdentity();
        cascade.projection.SetIdentity();
        cascade.viewProjection.SetIdentity();
        cascade.shadowMatrix.SetIdentity();
        // The last component is a squared radius. A negative one lies below every squared
        // distance, so this sphere contains no point unless the sphere fit replaces it further
        // down.
        h.splitSpheres[c] = Vector4f(0.0f, 0.0f, 0.0f, -1e9f);
        if (emptyCasters)
        {
            ShadowSetOrtho(cascade.projection, 1.0f, 1.0f, 0.1f, 10.0f);
            continue;
        }

        // Scales the shadow distance for the sphere fit, where the far corners of a perspective
        // view lie farther from the eye than the view depth tells.
        float k = 1.0f;
        if (sphereFit)
        {
            const Vector4f corner = inverseProjection.MultiplyVector4(Vector4f(1, 1, 1, 1));
            if (std::fabs(corner.w) > 1e-7f && projectionFar > 0.0f)
            {
                const Vector3f p(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
                const float ratio = Magnitude(p) / projectionFar;
                const float q = ratio * ratio;
                const float pf = orthographic ? 0.4f
                                              : std::min(std::max(1.0f - context.fieldOfView / 180.0f, 0.0f), 1.0f) *
                                                    0.4f;
                // A degenerate corner leaves the distance as it is.
                if (q > 0.0f && std::isfinite(q))
                {
                    // The positive root of q·k² - 2·pf·k + pf² = (1 - pf)². In a perspective view
                    // this puts the scaled far corner on a sphere centred pf shadow distances down
                    // the view axis and ending at the shadow distance. For a 60 degree square
                    // view, pf = 0.267 and q = 1.667 give k = 0.713, so a distance of 100 is
                    // fitted to a depth of about 71.
                    const float root = pf * pf + q * (1.0f - pf) * (1.0f - pf) - q * pf * pf;
                    k = (pf + std::sqrt(std::max(root, 0.0f))) / q;
                }
            }
        }
        const float depthRange = projectionFar - projectionNear;
        // The part of the camera's depth range that has shadows. With near 1, far 1001, distance
        // 101 and k = 1, t is 0.1, and a split fraction of 0.25 then lands at depth 26.
        const float t = depthRange != 0.0f ? (context.shadowDistance * k - projectionNear) / depthRange : 0.0f;
        // Also rejects NaN and a shadow distance that ends at or before the near plane.
        if (!(t > 1e-5f))
            continue;
        const float f0 = t * h.splitFractions[c];
        const float f1 = t * h.splitFractions[c + 1];
        cascade.nearDistance = projectionNear + depthRange * f0;
        cascade.farDistance = projectionNear + depthRange * f1;

        Vector3f slice[8];
        ShadowFrustumSlice(inverseProjection, orthographic, cascade.nearDistance, cascade.farDistance, slice);

        // The light frame: behind the casters along the light.
        const Vector3f origin = casterCentre - forward * (casterHalfDiagonal * 1.2f);
        // World to light-frame coordinates: across, up and along the light. As the origin lies 1.2
        // half diagonals behind the centre of the casters' box, its corners have positive depths:
        // a half diagonal of 10 puts them between 2 and 22.
        auto toFrame = [&](const Vector3f& world)
        {
            const Vector3f d = world - origin;
            return Vector3f(Dot(d, right), Dot(d, up), Dot(d, forward));
        };
        Vector3f lo(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity());
        Vector3f hi = -lo;
        Vector3f sphereWorld;
        float sphereRadius = -1e9f;
        if (sphereFit)
        {
            Vector3f centre;
            float r;
            ShadowSliceSphere(slice, centre, r);
            // The deepest point of the sphere, not of the slice. AssignCasterCascades takes this
            // value for the cascade's far plane.
            cascade.farDistance = std::min(context.shadowDistance, r + std::fabs(centre.z));
            sphereWorld = h.cameraToWorld.MultiplyPoint3(centre);
            sphereRadius = r;
            const Vector3f f = toFrame(sphereWorld);
            // The box is sized by the radius alone, so turning the camera does not change its
            // width or height. With a steady texel size, the snapping below can keep shadow edges
            // still.
            lo = f - Vector3f(r, r, r);
            hi = f + Vector3f(r, r, r);
        }
        else
        {
            for (const Vector3f& p : slice)
            {
                const Vector3f f = toFrame(h.cameraToWorld.MultiplyPoint3(p));
                lo = Min(lo, f);
                hi = Max(hi, f);
            }
            // Clipped by the casters' box taken along the light: across the
            // light only where both are.
            Vector3f clo = lo, chi = hi;
            // Across the light the casters' box starts inverted and grows over its eight corners.
            // Only x and y of this box are used afterwards; depth is settled separately below.
            clo.x = clo.y = std::numeric_limits<float>::infinity();
            chi.x = chi.y = -std::numeric_limits<float>::infinity();
            for (int i = 0; i < 8; ++i)
            {
                const Vector3f corner((i & 1) ? h.casterMax.x : h.casterMin.x, (i & 2) ? h.casterMax.y : h.casterMin.y,
                                      (i & 4) ? h.casterMax.z : h.casterMin.z);
                const Vector3f f = toFrame(corner);
                clo.x = std::min(clo.x, f.x);
                clo.y = std::min(clo.y, f.y);
                chi.x = std::max(chi.x, f.x);
                chi.y = std::max(chi.y, f.y);
            }
            lo.x = std::max(lo.x, clo.x);
            lo.y = std::max(lo.y, clo.y);
            hi.x = std::min(hi.x, chi.x);
            hi.y = std::min(hi.y, chi.y);
            // Slice and casters do not overlap across the light, or only touch, so the cascade
            // stays disabled. NaN fails the test as well.
            if (!(lo.x < hi.x && lo.y < hi.y))
                continue;
        }
        // Casters between the light and the slice still cast into it.
        for (int i = 0; i < 8; ++i)
        {
            const Vector3f corner((i & 1) ? h.casterMax.x : h.casterMin.x, (i & 2) ? h.casterMax.y : h.casterMin.y,
                                  (i & 4) ? h.casterMax.z : h.casterMin.z);
            // Only the near end moves. The far end stays at the slice, because a caster beyond it
            // along the light cannot shadow it.
            lo.z = std::min(lo.z, toFrame(corner).z);
        }

        Vector3f extent = hi - lo;
        // Cascades that share a map get ten texels of margin, five on either side: an extent of
        // 20.48 over 2048 texels grows by 0.1 to 20.58. The snap below shifts the centre by less
        // than one texel, well within that. The texel size is taken after the padding, so it
        // matches the final projection.
        if (count > 1)
        {
            extent.x += h.tileWidth > 0 ? extent.x / float(h.tileWidth) * 10.0f : 0.0f;
            extent.y += h.tileHeight > 0 ? extent.y / float(h.tileHeight) * 10.0f : 0.0f;
        }
        cascade.texelSizeX = h.tileWidth > 0 ? extent.x / float(h.tileWidth) : 0.0f;
        cascade.texelSizeY = h.tileHeight > 0 ? extent.y / float(h.tileHeight) : 0.0f;
        // No extent, no texels to snap to: nothing of this cascade can show.
        if (!(cascade.texelSizeX > 0.0f) || !(cascade.texelSizeY > 0.0f) || !std::isfinite(cascade.texelSizeX) ||
            !std::isfinite(cascade.texelSizeY))
            continue;

        const Vector3f frameCentre = (lo + hi) * 0.5f;
        Vector3f centre = origin + right * frameCentre.x + up * frameCentre.y + forward * frameCentre.z;
        // Removes the part of the centre that is no whole number of texels, so the map moves over
        // the world in texel steps and shadow edges do not crawl as the camera moves. A coordinate
        // of 10.37 with texels of 0.25 leaves 0.12 and becomes 10.25. It is measured from the
        // world origin because the light-frame origin moves with the casters. The texel size must
        // be positive, as checked above.
        const double rx = std::fmod(double(Dot(centre, right)), double(cascade.texelSizeX));
        const double ry = std::fmod(double(Dot(centre, up)), double(cascade.texelSizeY));
        centre = centre - right * float(rx) - up * float(ry);
        const float halfDepth = extent.z * 0.5f;
        const Vector3f lightPosition = centre - forward * (halfDepth * 1.2f);

        // Seen from the light position the box spans 0.2 to 2.2 half depths, and the clip planes
        // leave another 0.1 at both ends. For a half depth of 50 the box runs from 10 to 110, with
        // near 5 and far 115. The quality setting's offset pulls the near plane back by ten units
        // per unit and may make it negative, which an orthographic projection allows.
        cascade.nearClip = 0.1f * halfDepth - 10.0f * std::max(h.nearPlaneOffset, 0.0f);
        cascade.farClip = 2.3f * halfDepth;
        ShadowSetOrtho(cascade.projection, extent.x * 0.5f, extent.y * 0.5f, cascade.nearClip, cascade.farClip);

        // The third axis is negated because a view looks along its negative z.
        cascade.lightFrame.SetPositionAndAxes(lightPosition, right, up, -forward);
        Matrix4x4f::InvertAffine(cascade.lightFrame, cascade.view);
        cascade.viewProjection = cascade.projection;
        cascade.viewProjection.Multiply(cascade.view);
        Matrix4x4f flipped;
        // Only the matrix for sampling gets the flipped depth; cascade.projection and
        // viewProjection keep the ordinary one.
        FlipProjectionForReversedDepth(h.reversedDepth, cascade.projection, flipped);
        cascade.shadowMatrix = textureSpace;
        cascade.shadowMatrix.Multiply(flipped);
        cascade.shadowMatrix.Multiply(cascade.view);
        // Set once the matrices are complete. Masking and the tile loop below skip a cascade
        // without it.
        cascade.enabled = 1;
        if (sphereFit)
        {
            cascade.sphereCenter = sphereWorld;
            cascade.sphereRadius = sphereRadius;
            h.splitSpheres[c] = Vector4f(sphereWorld.x, sphereWorld.y, sphereWorld.z, sphereRadius * sphereRadius);
        }
    }

    // Has to follow the whole loop: masking a caster compares it with several cascades and reads
    // their distances, spheres and enabled flags.
    AssignCasterCascades(h);

    for (int32_t c = 0; c < count; ++c)
    {
        const ShadowCascadeRecord& cascade = h.cascades[c];
        if (!cascade.enabled)
        {
            h.worldToShadow[c].SetIdentity();
            continue;
        }
        // Tiles fill row by row. In a 2 by 2 grid cascade 1 is column 1 of row 0, and cascade 3 is
        // scaled by 0.5 and moved by 0.5 in both x and y.
        const int32_t column = c % h.gridColumns;
        const int32_t row = c / h.gridColumns;
        Matrix4x4f tile;
        tile.SetIdentity();
        tile.Get(0, 0) = 1.0f / float(h.gridColumns);
        tile.Get(1, 1) = 1.0f / float(h.gridRows);
        tile.Get(0, 3) = float(column) / float(h.gridColumns);
        tile.Get(1, 3) = float(row) / float(h.gridRows);
        h.worldToShadow[c] = tile;
        // The tile is the left factor, so it acts last, on coordinates that already run from 0 to
        // 1.
        h.worldToShadow[c].Multiply(cascade.shadowMatrix);
    }
}

// Builds six square 90 degree views from the light's position, which together cover every
// direction without overlap.
void ComputePointFaces(ShadowMapJobHeader& h)
{
    // One hundredth of the range but at most 0.1, raised to the light's own near plane: a range of
    // 5 gives 0.05, and a light near plane of 0.2 overrides it.
    const float nearClip = std::max(h.lightNearPlane, std::min(0.1f, h.range * 0.01f));
    for (int32_t face = 0; face < 6; ++face)
    {
        const ShadowCubeFace& f = GetShadowCubeFace(face);
        ShadowCubeFaceRecord& record = h.faces[face];
        Matrix4x4f rotation;
        rotation.SetAxesTransposed(f.right, f.up, f.negatedLook);
        Matrix4x4f translation;
        translation.SetTranslate(-h.position);
        record.view = rotation;
        // The translation is the right factor and so acts first; rotating first would turn the
        // light's position as well.
        record.view.Multiply(translation);
        // The far plane lies 1% past the range so that a surface right at the range is not
        // clipped.
        record.projection.SetPerspective(90.0f, 1.0f, nearClip, h.range * 1.01f);
        record.look = -f.negatedLook;
    }
}

// Fills the single view of a spot light. It is kept in cascade slot 0 and in worldToShadow[0], the
// places a one-cascade directional light uses too.
void ComputeSpotMatrices(ShadowMapJobHeader& h)
{
    Matrix4x4f view;
    // The cone points along the light's local +z while the projection looks along -z, so z is
    // mirrored after the move into local space.
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    view.Multiply(h.worldToLocal);
    const float nearClip = std::max(h.lightNearPlane, std::min(h.range * 0.01f, 0.1f));
    h.spotProjection.SetPerspectiveCotan(h.spotCotangent, nearClip, h.range);
    Matrix4x4f flipped;
    FlipProjectionForReversedDepth(h.reversedDepth, h.spotProjection, flipped);
    h.worldToShadow[0] = ShadowTextureScaleOffset();
    h.worldToShadow[0].Multiply(flipped);
    h.worldToShadow[0].Multiply(view);
    h.cascades[0].view = view;
    h.cascades[0].projection = h.spotProjection;
    h.cascades[0].viewProjection = h.spotProjection;
    h.cascades[0].viewProjection.Multiply(view);
    h.cascades[0].enabled = 1;
}

std::mutex s_ShadowSanitizeMutex;
// Owners already warned about. The set is never cleared, so a light is reported once per run even
// though its settings are checked for every shadow map.
std::set<int32_t> s_ShadowSanitizeReported;

// Limits a value to its range and replaces NaN or an infinity by the fallback, as clamping would
// let NaN through. The changed flag is only ever raised, so several calls can share it. A strength
// of 1.5 becomes 1, while a NaN bias becomes 0.05.
float ShadowClampValue(float value, float low, float high, float fallback, bool& changed)
{
    if (!std::isfinite(value))
    {
        changed = true;
        return fallback;
    }
    if (value < low || value > high)
    {
        changed = true;
        return std::min(std::max(value, low), high);
    }
    return value;
}
} // namespace

const ShadowCubeFace& GetShadowCubeFace(int32_t face)
{
    return s_ShadowCubeFaces[std::min(std::max(face, 0), 5)];
}

// Takes a reference on the light and creates the caster data, both released by the destructor, so
// the light data outlives a setup job still running. Both boxes start inverted, which counts as
// empty until something is merged in.
ShadowMapJobHeader::ShadowMapJobHeader(SharedLightData& light)
    : GfxDeviceAsyncCommand::Arg(kMemTempJobAlloc), lightData(&light),
      casterData(CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc))
{
    light.AddRef();
    const float inf = std::numeric_limits<float>::infinity();
    casterMin = cullMin = Vector3f(inf, inf, inf);
    casterMax = cullMax = Vector3f(-inf, -inf, -inf);
    cameraProjection.SetIdentity();
    cameraToWorld.SetIdentity();
    worldToLocal.SetIdentity();
    spotProjection.SetIdentity();
    for (int32_t i = 0; i < kMaxShadowCascades; ++i)
    {
        worldToShadow[i].SetZero();
        splitSpheres[i] = Vector4f(0, 0, 0, 0);
    }
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // Must come first: the setup job still reads the node queue and writes into this header.
    WaitForSetup();
    casterData->Release();
    lightData->Release();
}

void ShadowMapJobHeader::WaitForSetup()
{
    // The handle is empty when setup ran inline or was never scheduled; then there is nothing to
    // wait for.
    if (!setupJob.IsEmpty())
        WaitForJobs(setupJob);
}

// Negates the projection's depth row and leaves w alone. After the move to texture space a depth d
// becomes 1 - d: clip z 0.6 gives 0.8 unflipped and 0.2 flipped.
void FlipProjectionForReversedDepth(bool reversed, const Matrix4x4f& projection, Matrix4x4f& out)
{
    out = projection;
    if (reversed)
        for (int c = 0; c < 4; ++c)
            out.Get(2, c) = -out.Get(2, c);
}

// The largest edge a map of this light may have. A custom resolution is bound only by the device
// and the edge limit; otherwise the video memory picks one of two budgets, and for directional
// lights full resolution (shift 0) doubles it. The device limit wins where it is smaller.
int32_t ShadowMapSizeLimit(const GraphicsCaps& caps, int32_t lightType, int32_t customResolution,
                           int32_t resolutionShift)
{
    const int32_t r = std::min(caps.maxRenderTextureSize, kShadowMapMaxEdge);
    const int32_t c = std::min(caps.maxCubeMapSize, kShadowMapMaxEdge);
    const bool large = caps.videoMemoryMB >= 480.0f;
    switch (lightType)
    {
    case kLightSpot:
        return customResolution > 0 ? r : std::min(large ? 2048 : 1024, r);
    case kLightDirectional:
        if (customResolution > 0)
            return r;
        if (large)
            return std::min(resolutionShift == 0 ? 4096 : 2048, r);
        return std::min(resolutionShift == 0 ? 2048 : 1024, r);
    case kLightPoint:
        return customResolution > 0 ? c : std::min(large ? 1024 : 512, c);
    default:
        return kShadowMapMaxEdge;
    }
}

// Derives the edge from how much of the viewport the light covers. A spot light over half the
// width of a 1920 by 1080 view has a projected size of 960, which doubles to 1920 and rounds up to
// 2048; a point light there gets 1024. A custom resolution is rounded up too, but the shift does
// not reduce it.
int32_t ChooseShadowMapSize(const ShadowCullingContext& context, const GraphicsCaps& caps, int32_t lightType,
                            float projectedWidth, float projectedHeight, int32_t resolutionShift,
                            int32_t customResolution)
{
    const int32_t shift = std::min(std::max(resolutionShift, 0), 3);
    // Scene data: limited before it is rounded, so no size overflows.
    const int32_t custom = std::min(customResolution, kShadowMapMaxEdge);
    const double w = double(context.viewportWidth);
    const double h = double(context.viewportHeight);
    const double projected = std::max(double(projectedWidth) * w, double(projectedHeight) * h);
    int32_t value;
    int32_t lowerBound;
    switch (lightType)
    {
    case kLightDirectional:
        // The covered area is ignored, since a directional light reaches the whole view. A width
        // of 1920 times 3.8 is 7296 and rounds to 8192, which the size limit then cuts to 4096 or
        // less. The shift binds to the second branch only.
        value = custom > 0 ? ShadowMapNextPowerOfTwo(custom)
                           : ShadowMapNextPowerOfTwo(double(int32_t(std::max(w, h))) * 3.8) >> shift;
        lowerBound = 32;
        break;
    case kLightSpot:
        value = custom > 0 ? ShadowMapNextPowerOfTwo(custom) : ShadowMapNextPowerOfTwo(projected * 2.0) >> shift;
        lowerBound = 16;
        break;
    case kLightPoint:
        value = custom > 0 ? ShadowMapNextPowerOfTwo(custom) : ShadowMapNextPowerOfTwo(projected) >> shift;
        lowerBound = 16;
        break;
    default:
        return 128;
    }
    value = std::min(value, ShadowMapSizeLimit(caps, lightType, custom, shift));
    // The lower bound is applied last, so it holds even after a large shift or a small limit: 64
    // shifted by 3 is 8, and a spot light still gets 16.
    return std::max(value, lowerBound);
}

// Works on a copy and leaves the light's stored values alone. A resolution outside -1 to 3 becomes
// -1, which hands the choice to the quality setting. Custom resolutions are limited only upwards,
// since zero and below mean that none is set.
LightShadowSettings SanitizeShadowSettings(const LightShadowSettings& settings, int32_t ownerInstanceID)
{
    LightShadowSettings out = settings;
    bool changed = false;
    out.strength = ShadowClampValue(settings.strength, 0.0f, 1.0f, 1.0f, changed);
    out.bias = ShadowClampValue(settings.bias, 0.0f, 10.0f, 0.05f, changed);
    out.normalBias = ShadowClampValue(settings.normalBias, 0.0f, 10.0f, 0.4f, changed);
    out.nearPlane = ShadowClampValue(settings.nearPlane, 0.0f, 100.0f, 0.2f, changed);
    if (settings.resolution < -1 || settings.resolution > 3)
    {
        out.resolution = -1;
        changed = true;
    }
    if (settings.customResolution > kShadowMapMaxEdge)
    {
        out.customResolution = kShadowMapMaxEdge;
        changed = true;
    }
    if (changed)
    {
        bool first;
        {
            std::lock_guard<std::mutex> lock(s_ShadowSanitizeMutex);
            // The insert reports whether the owner is new, and the lock ends before the message is
            // logged.
            first = s_ShadowSanitizeReported.insert(ownerInstanceID).second;
        }
        if (first)
            LogReportFormat(kLogModeWarning, ownerInstanceID,
                            "Light %d has shadow values out of range; they are clamped", ownerInstanceID);
    }
    return out;
}

// Flattens the render nodes into one caster entry per material with a shadow caster pass, and one
// split entry per node that has any. A split covers the casters from its first index up to, but
// not including, its end index. It also points at bounds inside the node, so the queue must stay
// unchanged while the splits are in use.
void GatherShadowCasters(ShadowMapJobHeader& h)
{
    RenderNodeQueue& queue = h.casterData->nodeQueue;
    const int32_t nodeCount = queue.GetCount();
    RenderNode* nodes = queue.GetNodes();
    const ReplacementShader replacement{h.context.replacementShader, h.context.replacementTag};
    const bool directional = h.lightType == kLightDirectional;
    Vector3f insideMin(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity());
    Vector3f insideMax = -insideMin;
    Vector3f allMin = insideMin, allMax = insideMax;
    bool anyInside = false;
    for (int32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = nodes[n];
        const int32_t first = int32_t(h.casters.size());
        for (int32_t m = 0; m < node.materialCount; ++m)
        {
            const SharedMaterialData* material = node.materials[m].data;
            if (material == nullptr || material->shader == nullptr)
                continue;
            // A replacement shader stands in for the material's own, and the sub-shader is then
            // chosen by matching the two. A negative choice means the material casts nothing.
            Shader* shader = replacement.shader != nullptr ? replacement.shader : material->shader;
            const int32_t subShader = replacement.shader != nullptr
                                          ? ChooseReplacementSubShader(*material->shader, replacement, *material)
                                          : material->shader->GetActiveSubShaderIndex();
            if (subShader < 0)
                continue;
            int passIndex = -1;
            if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
                continue;
            // Material m draws sub-mesh m, but a static batch counts from its own first one and
            // stops at its last: with first 4 and count 2, materials 0, 1 and 2 draw 4, 5 and 5.
            int32_t subMesh = m;
            const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
            if (batch.subMeshCount > 0)
                subMesh = std::min(int32_t(batch.firstSubMesh) + m, int32_t(batch.firstSubMesh + batch.subMeshCount) - 1);
            h.casters.push_back(ShadowCasterEntry{subMesh, subShader, shader, material});
        }
        if (int32_t(h.casters.size()) == first)
            continue;
        // The mask starts with all bits set. Only directional lights narrow it, in
        // AssignCasterCascades.
        h.splits.push_back(ShadowSplitEntry{&node.worldAABB, n, ~0u, first, int32_t(h.casters.size())});
        const Vector3f lo = node.worldAABB.m_Center - node.worldAABB.m_Extent;
        const Vector3f hi = node.worldAABB.m_Center + node.worldAABB.m_Extent;
        allMin = Min(allMin, lo);
        allMax = Max(allMax, hi);
        // A directional light's map is fitted to the casters the camera can see.
        if (directional && IntersectAABBPlanes(node.worldAABB, h.context.cameraPlanes, kShadowCullPlaneCount))
        {
            anyInside = true;
            insideMin = Min(insideMin, lo);
            insideMax = Max(insideMax, hi);
        }
    }
    // With no caster in view the box of all casters is used instead, so casters outside the view
    // can still throw shadows into it.
    if (directional && anyInside)
    {
        h.casterMin = insideMin;
        h.casterMax = insideMax;
    }
    else
    {
        h.casterMin = allMin;
        h.casterMax = allMax;
    }
}

void ComputeShadowMatrices(ShadowMapJobHeader& h)
{
    switch (h.lightType)
    {
    case kLightDirectional:
        ComputeDirectionalCascades(h);
        break;
    case kLightPoint:
        ComputePointFaces(h);
        break;
    default:
        ComputeSpotMatrices(h);
        break;
    }
}

void ShadowSetupJob(void* userData)
{
    ShadowMapJobHeader& h = *static_cast<ShadowMapJobHeader*>(userData);
    GatherShadowCasters(h);
    // Without casters there are no bounds to fit, so the matrices keep the values they had.
    if (h.splits.empty())
        return;
    ComputeShadowMatrices(h);
}

// Gives every split the bits of the cascades it must be drawn into. The sphere fit first selects
// by bounding spheres; otherwise all cascades start selected. With more than one cascade, the
// planes of each slice then remove bits.
void AssignCasterCascades(ShadowMapJobHeader& h)
{
    const int32_t count = h.cascadeCount;
    const uint32_t all = count >= 32 ? ~0u : (1u << count) - 1u;
    const ShadowCullingContext& context = h.context;
    const Vector3f& forward = h.forward;

    // Per cascade the planes of its slice of the view, casters included.
    Plane cascadePlanes[kMaxShadowCascades][kMaxCasterCullingPlanes];
    int32_t cascadePlaneCounts[kMaxShadowCascades] = {};
    if (count > 1)
    {
        for (int32_t c = 0; c < count; ++c)
        {
            const ShadowCascadeRecord& cascade = h.cascades[c];
            if (!cascade.enabled)
                continue;
            Plane planes[kShadowCullPlaneCount];
            std::copy(context.cameraPlanes, context.cameraPlanes + kShadowCullPlaneCount, planes);
            const Vector3f& v = context.viewDirection;
            const float along = Dot(v, context.cameraPosition);
            // Near and far planes of the slice, facing inwards. If the camera lies at 5 along its
            // view direction and the slice runs from 10 to 30, points between 15 and 35 are kept.
            planes[4] = Plane(v.x, v.y, v.z, -(along + cascade.nearDistance));
            planes[5] = Plane(-v.x, -v.y, -v.z, along + cascade.farDistance);
            const bool skip[kShadowCullPlaneCount] = {true, true, true, true, c == 0, c == count - 1};
            // The slice distance relative to the camera's own plane: 10 against a near plane of
            // 0.5 gives 20. A plane at zero gives 1 in place of a division by zero.
            const float nearRatio =
                context.projectionNear != 0.0f ? cascade.nearDistance / context.projectionNear : 1.0f;
            const float farRatio = context.projectionFar != 0.0f ? cascade.farDistance / context.projectionFar : 1.0f;
            MakeCasterCullingPlanes(context.orthographic != 0, planes, context.cullingClipToWorld,
                                    context.cameraPosition, kLightDirectional, forward, cascadePlanes[c],
                                    cascadePlaneCounts[c], skip, nearRatio, farRatio);
        }
    }

    const bool sphereFit = h.projectionMode == 1;
    for (ShadowSplitEntry& split : h.splits)
    {
        uint32_t mask = all;
        const AABB& bounds = *split.bounds;
        if (sphereFit)
        {
            mask = 0;
            const Vector3f centre = bounds.m_Center;
            const float radius = Magnitude(bounds.m_Extent);
            // Where the ray from the caster along the light leaves the view's
            // shadow range.
            float exitDistance = std::numeric_limits<float>::infinity();
            float exitPlaneDistance = 0.0f;
            for (int32_t p = 0; p < kShadowCullPlaneCount; ++p)
            {
                const Plane& plane = context.shadowPlanes[p];
                // The planes face inwards, so the ray can leave only through one it runs against.
                // The nearest crossing at or ahead of the centre wins.
                const float along = Dot(plane.GetNormal(), forward);
                if (along >= 0.0f)
                    continue;
                const float s = -plane.GetDistanceToPoint(centre) / along;
                if (s >= 0.0f && s < exitDistance)
                {
                    exitDistance = s;
                    exitPlaneDistance = plane.GetDistanceToPoint(centre);
                }
            }
            float extrusion = 0.0f;
            if (std::isfinite(exitDistance))
            {
                // Kept below 1: the root below stays real.
                const float d = std::min(std::fabs(exitPlaneDistance) / (exitDistance + 1e-4f), 0.9999f);
                // Here d is the sine of the angle between ray and plane, and the root turns it
                // into the tangent. A centre 6 inside the plane whose ray leaves after 12 has d =
                // 0.5 and tangent 0.577, so a radius of 1 adds about 1.73. Flat crossings are thus
                // extended further, and the small constants avoid division by zero.
                extrusion = exitDistance + radius / (d / std::sqrt(1.0f - d * d) + 1e-4f);
            }
            const Vector3f end = centre + forward * extrusion;
            for (int32_t c = 0; c < count; ++c)
            {
                const ShadowCascadeRecord& cascade = h.cascades[c];
                if (!cascade.enabled)
                    continue;
                const Vector3f offset = centre - cascade.sphereCenter;
                const float dx = Dot(offset, h.right);
                const float dy = Dot(offset, h.up);
                const float dz = Dot(offset, forward);
                const float s = cascade.sphereRadius;
                const float reach = radius + s;
                const float lateral = dx * dx + dy * dy;
                // The caster's sphere must touch the cascade's sphere swept back towards the
                // light. Being nearer the light is never a reason to reject it; lying too far
                // behind is. With a reach of 5 and a sideways distance of 3, dz may be at most 4.
                if (lateral <= reach * reach && dz <= std::sqrt(std::max(reach * reach - lateral, 0.0f)))
                    mask |= 1u << c;
                const float s2 = s * s;
                // Once both ends of the caster's path pass this test against one cascade's sphere,
                // later cascades are not tried. With s = 10 and a radius of 3, an end 4 away
                // passes, as 100 is more than 25.
                if (s2 > radius * radius + SqrMagnitude(cascade.sphereCenter - centre) &&
                    s2 > radius * radius + SqrMagnitude(cascade.sphereCenter - end))
                    break;
            }
        }
        if (count > 1)
            for (int32_t c = 0; c < count; ++c)
                if ((mask & (1u << c)) != 0 &&
                    (!h.cascades[c].enabled || !IntersectAABBPlanes(bounds, cascadePlanes[c], cascadePlaneCounts[c])))
                    mask &= ~(1u << c);
        split.cascadeMask = mask;
    }
}

// Copies what the setup job needs out of the light, camera and settings, so the job does not have
// to read settings that may change meanwhile. The tier and build settings may be null, which turns
// cascades and the shadow flags off.
void InitShadowMapJobHeader(ShadowMapJobHeader& header, const ShadowCullingContext& context,
                            const QualitySetting& quality, const TierGraphicsSettings* tier, const BuildSettings* build)
{
    ShadowMapJobHeader* h = &header;
    const SharedLightData& light = *h->lightData;
    const LightShadowSettings shadows = SanitizeShadowSettings(light.shadows, light.ownerInstanceID);
    h->context = context;
    // Levels run from 0 to 3 and become a right shift: level 3 keeps the full size and level 0
    // divides it by 8.
    h->resolutionShift =
        3 - std::min(std::max(shadows.resolution == -1 ? quality.shadowResolution : shadows.resolution, 0), 3);
    h->customResolution = shadows.customResolution;
    h->nearPlaneOffset = std::isfinite(quality.shadowNearPlaneOffset) ? quality.shadowNearPlaneOffset : 0.0f;

    // Cascades: a directional light seen by a perspective camera, with the
    // tier's cascades on.
    const bool cascades = tier != nullptr && tier->useCascadedShadowMaps;
    int32_t count = 1;
    // Only 2 and 4 have a tile layout, so any other setting falls back to one cascade.
    if (light.type == kLightDirectional && context.orthographic == 0 && cascades)
        count = quality.shadowCascades == 2 || quality.shadowCascades == 4 ? quality.shadowCascades : 1;
    h->cascadeCount = count;
    h->splitDistances[0] = context.cameraNear;
    h->splitFractions[0] = 0.0f;
    h->splitFractions[count] = 1.0f;
    if (count == 2)
        h->splitFractions[1] = quality.shadowCascade2Split;
    else if (count == 4)
    {
        h->splitFractions[1] = quality.shadowCascade4Split.x;
        h->splitFractions[2] = quality.shadowCascade4Split.y;
        h->splitFractions[3] = quality.shadowCascade4Split.z;
    }
    // Distances run from the camera's near plane to the shadow distance: near 1, distance 101 and
    // fraction 0.25 give 26.
    for (int32_t i = 1; i < count; ++i)
        h->splitDistances[i] =
            context.cameraNear + (context.shadowDistance - context.cameraNear) * h->splitFractions[i];
    h->splitDistances[count] = context.shadowDistance;
    // Beyond the count each slot grows by 1%: what shaders get stays increasing.
    for (int32_t i = count + 1; i <= kMaxShadowCascades; ++i)
    {
        // For two cascades and a distance of 100, slots 3 and 4 become 101 and 102.01.
        h->splitDistances[i] = h->splitDistances[i - 1] * 1.01f;
        h->splitFractions[i] = h->splitFractions[i - 1] * 1.01f;
    }
    h->projectionMode = quality.shadowProjection;
    h->cameraToWorld = context.cameraToWorld;
    h->cameraProjection = context.worldToClip;
    // World-to-clip times camera-to-world cancels the view part and leaves the projection alone.
    h->cameraProjection.Multiply(context.cameraToWorld);
    h->cascadesEnabled = cascades;
    h->hasShadows = build != nullptr && build->hasShadows;
    h->hasSoftShadows = build != nullptr && build->hasSoftShadows;
    h->qualityShadows = quality.shadows;
    h->qualityShadowDistance = quality.shadowDistance;

    h->lightType = light.type;
    h->range = light.GetEffectiveRange();
    h->shadowType = shadows.type;
    h->bias = shadows.bias;
    h->normalBias = shadows.normalBias;
    h->lightNearPlane = shadows.nearPlane;
    h->spotCotangent = light.spotCotangent;
    h->position = light.localToWorld.GetPosition();
    // The axes lose the transform's scale here. The cascade fit uses them in dot products as
    // distances, which a scaled light would stretch.
    h->forward = Normalize(light.localToWorld.GetAxisZ());
    h->right = Normalize(light.localToWorld.GetAxisX());
    h->up = Normalize(light.localToWorld.GetAxisY());
    h->worldToLocal = light.worldToLocal;
}

void SetShadowMapSize(ShadowMapJobHeader& h, int32_t size)
{
    h.width = h.height = size;
    // Two cascades lie side by side, so half the height keeps their tiles square: a size of 4096
    // gives a 4096 by 2048 map with two 2048 tiles.
    if (h.cascadeCount == 2)
        h.height = size / 2;
}

// Picks the first usable format and returns false when the device offers none. Point lights need a
// cube map and take their own path; the others prefer a native shadow map.
bool ChooseShadowMapFormat(ShadowMapJobHeader& header, const GraphicsCaps& caps)
{
    ShadowMapJobHeader* h = &header;
    bool formatFound = true;
    if (h->lightType == kLightPoint)
    {
        formatFound = false;
        if (caps.hasRenderToCubemap)
        {
            if (caps.isOpenGLES)
                formatFound = caps.supportsRenderTextureFormat[0];
            else
                for (int32_t candidate : {14, 12, 15})
                    if (caps.supportsRenderTextureFormat[candidate])
                    {
                        h->format = candidate;
                        formatFound = true;
                        break;
                    }
            if (caps.isOpenGLES)
                h->format = 0;
        }
        h->cubeMap = 1;
    }
    else if (caps.hasNativeShadowMap && caps.supportsRenderTextureFormat[3])
        h->format = 3;
    else if (caps.supportsRenderTextureFormat[1])
        h->format = 1;
    else
    {
        formatFound = false;
        // Keeps the warning to one per run. A point light without a format fails silently.
        static bool s_Reported = false;
        if (!s_Reported)
        {
            s_Reported = true;
            LogReport(kLogModeWarning, "The graphics device has no shadow map format; lights render without shadows");
        }
    }

    return formatFound;
}

// Turns one light's culling result into a header whose setup job is scheduled or already done.
// Returns null when there are no casters, no node queue or no map format. Otherwise the caller
// owns the reference and must release it.
ShadowMapJobHeader* BeginShadowMapJob(LightCasterCulling& culling, const ActiveLight& active,
                                      const ShadowCullingContext& context)
{
    // The light, the caster bounds and the visible lists read below are results of these jobs.
    culling.WaitForJobs();
    if (culling.light == nullptr || ShadowBoundsEmpty(culling.casterMin, culling.casterMax))
        return nullptr;
    SharedLightData& light = *culling.light;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const QualitySetting& quality = GetCurrentQualitySetting();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const TierGraphicsSettings* tier = graphics != nullptr ? &graphics->GetTierSettings() : nullptr;
    const BuildSettings* build = GetBuildSettingsPtr();

    // The casters as visible renderers of the scene's lists, for the queue.
    dynamic_array<VisibleRenderer> items(kMemTempJobAlloc);
    size_t total = 0;
    // An upper bound, since nodes without a renderer are skipped below. Reserving once avoids
    // growing the array.
    for (const dynamic_array<int32_t>& list : culling.visible)
        total += list.size();
    items.reserve(total);
    for (int32_t l = 0; l < kCasterRendererListCount; ++l)
    {
        const CasterRendererList& list = culling.input.lists[l];
        for (int32_t index : culling.visible[l])
        {
            const SceneNode& node = list.nodes[index];
            if (node.renderer == nullptr)
                continue;
            const BaseRenderer* base = node.renderer;
            items.push_back(VisibleRenderer{node.renderer, uint32_t(base->GetRendererType()), node.flags, index,
                                            node.lodMask});
        }
    }

    ShadowMapJobHeader* h = CORVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(light);
    h->cullMin = culling.casterMin;
    h->cullMax = culling.casterMax;
    InitShadowMapJobHeader(*h, context, quality, tier, build);

    RenderNodeCullingLists lists = {};
    // Holds a raw pointer into items, so that array must neither grow nor go away before
    // FinishRenderNodeQueue.
    lists.lists[0].items = items.data();
    lists.lists[0].count = items.size();
    RenderNodeJobData* job = PrepareRenderNodeQueue(h->casterData->nodeQueue, lists, 0);
    if (job == nullptr)
    {
        h->Release();
        return nullptr;
    }

    h->depthKind = tier != nullptr && tier->prefer32BitShadowMaps ? 2 : 1;
    float projectedWidth = active.screenRects[0].width;
    float projectedHeight = active.screenRects[0].height;
    // Both eyes share one map, so the larger coverage of the two decides its size.
    if (context.stereo)
    {
        projectedWidth = std::max(projectedWidth, active.screenRects[1].width);
        projectedHeight = std::max(projectedHeight, active.screenRects[1].height);
    }
    const int32_t size = ChooseShadowMapSize(context, caps, light.type, projectedWidth, projectedHeight,
                                             h->resolutionShift, h->customResolution);
    SetShadowMapSize(*h, size);

    const bool formatFound = ChooseShadowMapFormat(*h, caps);
    // Called even when no format was found, so that the header is not released while its queue is
    // still being filled.
    FinishRenderNodeQueue(job);
    if (!formatFound || h->casterData->nodeQueue.GetCount() == 0)
    {
        h->Release();
        return nullptr;
    }
    // Has to be set before the job starts, because the matrices read it.
    h->reversedDepth = caps.usesReverseZ;
    // Without a job queue the setup runs right here and the handle stays empty, so a later
    // WaitForSetup returns at once.
    if (GetJobQueue() != nullptr)
        ScheduleJob(h->setupJob, &ShadowSetupJob, h);
    else
        ShadowSetupJob(h);
    return h;
}
