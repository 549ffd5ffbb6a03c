/*
 * Draws the sky as a background for a camera, either as six cube faces or as one sphere.
 * DrawSkybox is the core: it swaps in its own projection and world matrices, sets the sun's shader
 * values, picks the cube or the sphere from the material's pass count, then restores the device's
 * matrices. Both shapes are built on the CPU on first use, uploaded into vertex buffers and cached
 * in one file-wide state. A device shutdown or ReleaseSkyBuffers empties the buffer part of that
 * cache, and the next draw fills it again.
 */
#include "Runtime/GI/SkyboxDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/DynamicPropertySheet.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Channel mask shared by the cube's and the sphere's vertex formats, so it has to agree with the
// members of both vertex structs.
constexpr uint32_t kSkyChannels = 13;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

StaticVertexFormat s_CubeFormat(kSkyChannels);

struct SkyResources
{
    // Null means not built yet; the buffer getters test this and create the buffer on demand.
    GfxBuffer* cube = nullptr;
    GfxBuffer* sphere = nullptr;
    // Stays in step with sphere: set when the buffer is made and zeroed wherever the pointer is
    // cleared.
    uint32_t sphereVertexCount = 0;
    // Owned by the mesh format manager, not tied to the buffers, so it stays cached when they are
    // dropped.
    VertexFormat* sphereFormat = nullptr;
    bool listening = false;
};
SkyResources s_Sky;

void OnDeviceEvent(void*, int eventType)
{
    // The device frees its buffers itself as it goes.
    if (eventType == kGfxDeviceEventShutdown)
    {
        // Without this the getters would go on returning pointers to buffers the device has
        // already freed.
        s_Sky.cube = nullptr;
        s_Sky.sphere = nullptr;
        s_Sky.sphereVertexCount = 0;
    }
}

// Called after each buffer creation, but the flag is never reset, so the callback is registered
// once however often the buffers are rebuilt.
void ListenForShutdown()
{
    if (s_Sky.listening)
        return;
    s_Sky.listening = true;
    EngineCallbacks::Get().gfxDeviceEvent.Register(&OnDeviceEvent, nullptr);
}

GfxBuffer* MakeStaticBuffer(GfxDevice& device, const void* data, size_t bytes)
{
    GfxBufferDescription desc;
    desc.size = bytes;
    desc.target = 0;
    desc.usage = 0;
    return device.CreateVertexBuffer(desc, data, 0);
}

// Midpoint pushed back out to the unit sphere: (1,0,0) and (0,1,0) average to (0.5,0.5,0), which
// becomes about (0.707,0.707,0). Opposite points would average to zero, but the octahedron's edges
// join perpendicular vertices, so that pair does not arise.
Vector3f Mid(const Vector3f& a, const Vector3f& b)
{
    return Normalize((a + b) * 0.5f);
}

struct Triangle
{
    Vector3f v[3];
};

// Cuts each triangle at its edge midpoints into four, three at the corners and one in the middle.
// The vertex orders below keep the parent's winding; changing one would turn that triangle's face
// the other way.
void Subdivide(dynamic_array<Triangle>& triangles)
{
    dynamic_array<Triangle> out(kMemTempAlloc);
    out.reserve(triangles.size() * 4);
    for (const Triangle& t : triangles)
    {
        const Vector3f& a = t.v[0];
        const Vector3f& b = t.v[1];
        const Vector3f& c = t.v[2];
        const Vector3f ab = Mid(a, b), bc = Mid(b, c), ca = Mid(c, a);
        out.push_back(Triangle{{a, ab, ca}});
        out.push_back(Triangle{{ab, b, bc}});
        out.push_back(Triangle{{bc, ca, ab}});
        out.push_back(Triangle{{c, ca, bc}});
    }
    triangles = std::move(out);
}

// Refines just the triangles lying wholly within threshold of y = 0, splitting each into three, so
// vertices gather near the horizon. The list is replaced at the end, which lets a second call with
// a smaller threshold work on the first one's result.
void SubdivideTowardsHorizon(dynamic_array<Triangle>& triangles, float threshold)
{
    dynamic_array<Triangle> out(kMemTempAlloc);
    out.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles)
    {
        // Largest distance from the horizon among the three vertices; one vertex above the
        // threshold is enough to keep the triangle whole.
        const float top = std::max({std::fabs(t.v[0].y), std::fabs(t.v[1].y), std::fabs(t.v[2].y)});
        if (top > threshold)
        {
            out.push_back(t);
            continue;
        }
        // The flattest edge: the smallest change in y; o is the vertex opposite it.
        int o = 0;
        float flattest = 1e30f;
        for (int e = 0; e < 3; ++e)
        {
            // Edge e runs between the two vertices other than e. With heights 0, 0.1 and 0.4, the
            // differences are 0.3, 0.4 and 0.1, so o becomes 2 and the edge between vertices 0 and
            // 1 counts as flattest.
            const float dy = std::fabs(t.v[(e + 1) % 3].y - t.v[(e + 2) % 3].y);
            if (dy < flattest)
            {
                flattest = dy;
                o = e;
            }
        }
        const Vector3f& p = t.v[o];
        const Vector3f& q = t.v[(o + 1) % 3];
        const Vector3f& r = t.v[(o + 2) % 3];
        // The two steeper edges are halved and the flattest is left alone, so the cut runs roughly
        // level and adds a row of vertices in height.
        const Vector3f mq = Mid(p, q), mr = Mid(p, r);
        out.push_back(Triangle{{p, mq, mr}});
        // The quad mq, q, r, mr, cut along its shorter diagonal.
        if (SqrMagnitude(mq - r) <= SqrMagnitude(q - mr))
        {
            out.push_back(Triangle{{mq, q, r}});
            out.push_back(Triangle{{mq, r, mr}});
        }
        else
        {
            out.push_back(Triangle{{mq, q, mr}});
            out.push_back(Triangle{{q, r, mr}});
        }
    }
    triangles = std::move(out);
}

// Draws a vertex range without an index buffer. A null buffer or format, from a failed creation or
// an absent format manager, makes this a no-op, so callers pass the getters' results unchecked.
void DrawStatic(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, VertexFormat* format, uint32_t requested,
                uint32_t firstVertex, uint32_t vertexCount)
{
    if (buffer == nullptr || format == nullptr)
        return;
    DrawVertexStreams streams;
    streams.Append(buffer, stride);
    // Channels the shader requests but the format lacks come from default streams. These must
    // reach the last vertex drawn, not just the count: cube face 5 starts at 30 and draws 6, so it
    // needs 36.
    AddDefaultStreams(device, streams, firstVertex + vertexCount, requested, format->GetAvailableChannels());
    VertexDeclaration* declaration = format->GetVertexDeclaration(requested, nullptr, false);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    device.DrawBuffers(nullptr, streams.GetStreams(), streams.GetCount(), &range, 1, declaration, requested);
}

// Returns null when there is no shader, no runtime shader or no subshader. outShader is written in
// any case, because the draw functions hand it on to SetPassWithShader.
const Tintwork::SubShader* ActiveSubShader(const Material& material, Shader*& outShader)
{
    outShader = material.GetShader();
    const Tintwork::RuntimeShader* runtime = outShader != nullptr ? outShader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    // Forces the index into range: with two subshaders, -1 gives 0 and 5 gives 1. The zero count
    // was rejected above, since clamp needs its upper bound to be no less than its lower.
    const int index = std::clamp(outShader->GetActiveSubShaderIndex(), 0, int(runtime->GetSubShaderCount()) - 1);
    return runtime->GetSubShader(size_t(index));
}

bool IsPassDisabled(const Tintwork::Pass& pass)
{
    return pass.m_State.IsUnsupported();
}

int VectorSlot(const char* name)
{
    int index = -1;
    FindVectorParam(name, index);
    return index;
}
} // namespace

// Writes six unindexed vertices per face, face f starting at f * 6; DrawSkyCubeFace depends on
// that layout and on the face order matching the shader's passes. For example face 2, i = 4 picks
// corner 2 and fills out[16] with position (1,-1,-1) and uv (1,0).
void BuildSkyboxCube(SkyboxCubeVertex out[kSkyboxCubeVertexCount])
{
    static const float kCorners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    };
    static const float kUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
        {
            const int c = kOrder[i];
            SkyboxCubeVertex& v = out[face * 6 + i];
            v.position = Vector3f(kCorners[face][c][0], kCorners[face][c][1], kCorners[face][c][2]);
            v.color = kWhite;
            v.uv = Vector2f(kUV[c][0], kUV[c][1]);
        }
}

// Starts from an octahedron of 8 triangles; three subdivisions give 32, 128 and 512. Two horizon
// passes follow, with thresholds 0.5 and then 0.25. Triangles share no vertices, so the result
// holds three per triangle.
void BuildSkyboxSphere(dynamic_array<SkyboxSphereVertex>& out)
{
    const Vector3f px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
    dynamic_array<Triangle> triangles(kMemTempAlloc);
    const Triangle octahedron[8] = {{{py, nz, px}}, {{py, px, pz}}, {{py, pz, nx}}, {{py, nx, nz}},
                                    {{ny, px, nz}}, {{ny, pz, px}}, {{ny, nx, pz}}, {{ny, nz, nx}}};
    triangles.assign(octahedron, octahedron + 8);
    for (int step = 0; step < 3; ++step)
        Subdivide(triangles);
    for (int r = 0; r < 2; ++r)
        SubdivideTowardsHorizon(triangles, std::pow(0.5f, float(r + 1)));
    out.resize_uninitialized(triangles.size() * 3);
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int i = 0; i < 3; ++i)
        {
            const Vector3f p = Normalize(triangles[t].v[i]);
            // On a unit sphere the position is also the direction from the centre, so it doubles
            // as the texture coordinate.
            out[t * 3 + size_t(i)] = SkyboxSphereVertex{p, kWhite, p};
        }
}

VertexFormat* SkyCubeVertexFormat()
{
    return s_CubeFormat.GetVertexFormat();
}

VertexFormat* SkySphereVertexFormat()
{
    if (s_Sky.sphereFormat == nullptr)
    {
        MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
        if (manager == nullptr)
            return nullptr;
        PackedChannelFormat formats[kShaderChannelCount];
        std::copy(kDefaultChannelFormats, kDefaultChannelFormats + kShaderChannelCount, formats);
        // The sphere's texture coordinate is a three-component direction, so the default format
        // for that channel is replaced; the stride and offsets would otherwise not match
        // SkyboxSphereVertex.
        formats[kShaderChannelTexCoord0] = PackChannelFormat(kChannelFormatFloat, 3);
        ChannelInfoArray layout;
        BuildSingleStreamLayout(kSkyChannels, formats, layout);
        s_Sky.sphereFormat = manager->GetVertexFormat(layout);
    }
    return s_Sky.sphereFormat;
}

GfxBuffer* SkyCubeBuffer(GfxDevice& device)
{
    if (s_Sky.cube == nullptr)
    {
        SkyboxCubeVertex vertices[kSkyboxCubeVertexCount];
        BuildSkyboxCube(vertices);
        s_Sky.cube = MakeStaticBuffer(device, vertices, sizeof(vertices));
        ListenForShutdown();
    }
    return s_Sky.cube;
}

GfxBuffer* SkySphereBuffer(GfxDevice& device, uint32_t& vertexCount)
{
    if (s_Sky.sphere == nullptr)
    {
        dynamic_array<SkyboxSphereVertex> vertices(kMemTempAlloc);
        BuildSkyboxSphere(vertices);
        s_Sky.sphere = MakeStaticBuffer(device, vertices.data(), vertices.size() * sizeof(SkyboxSphereVertex));
        // A failed creation leaves the count at zero and the pointer null, so the next call tries
        // again.
        s_Sky.sphereVertexCount = s_Sky.sphere != nullptr ? uint32_t(vertices.size()) : 0;
        ListenForShutdown();
    }
    vertexCount = s_Sky.sphereVertexCount;
    return s_Sky.sphere;
}

// Deletes the buffers if a device exists and forgets them either way. A repeated call finds null
// pointers and deletes nothing, and a later draw rebuilds what it needs.
void ReleaseSkyBuffers()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr)
    {
        if (s_Sky.cube != nullptr)
            device->DeleteBuffer(s_Sky.cube);
        if (s_Sky.sphere != nullptr)
            device->DeleteBuffer(s_Sky.sphere);
    }
    s_Sky.cube = nullptr;
    s_Sky.sphere = nullptr;
    s_Sky.sphereVertexCount = 0;
}

bool UsesSixSidedSkybox(const Material& material)
{
    // The shaders' parsed data carries no flag against the six-face path: six passes decide.
    Shader* shader = nullptr;
    const Tintwork::SubShader* sub = ActiveSubShader(material, shader);
    return sub != nullptr && sub->GetPassCount() == 6;
}

// The face number selects both the shader pass and the six vertices, so pass i must shade cube
// face i. Anything out of range draws nothing.
void DrawSkyCubeFace(Material& material, int32_t face)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    Shader* shader = nullptr;
    const Tintwork::SubShader* sub = ActiveSubShader(material, shader);
    if (device == nullptr || sub == nullptr || face < 0 || face >= 6 || face >= sub->GetPassCount())
        return;
    Tintwork::Pass& pass = *sub->GetPass(face);
    if (IsPassDisabled(pass))
        return;
    // A successful call returns the mask of vertex channels the pass wants, which DrawStatic
    // needs; a negative result means there is nothing to draw with.
    const int32_t channels = material.SetPassWithShader(pass, GetGlobalShaderPassContext(), shader, face);
    if (channels < 0)
        return;
    DrawStatic(*device, SkyCubeBuffer(*device), sizeof(SkyboxCubeVertex), SkyCubeVertexFormat(), uint32_t(channels),
               uint32_t(face) * 6, 6);
}

// Runs the whole sphere through each eligible pass in order. Unlike the single-face draw, a pass
// that is filtered out or fails to bind is skipped and the later ones still run.
void DrawSkySphere(Material& material)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    Shader* shader = nullptr;
    const Tintwork::SubShader* sub = ActiveSubShader(material, shader);
    if (device == nullptr || sub == nullptr)
        return;
    uint32_t count = 0;
    GfxBuffer* buffer = SkySphereBuffer(*device, count);
    for (int i = 0; i < sub->GetPassCount(); ++i)
    {
        Tintwork::Pass& pass = *sub->GetPass(i);
        if ((pass.m_Kind != 0 && pass.m_Kind != 1 && pass.m_Kind != 4) || IsPassDisabled(pass))
            continue;
        const int32_t channels = material.SetPassWithShader(pass, GetGlobalShaderPassContext(), shader, i);
        if (channels < 0)
            continue;
        DrawStatic(*device, buffer, sizeof(SkyboxSphereVertex), SkySphereVertexFormat(), uint32_t(channels), 0, count);
    }
}

void SetupSkyMainLight(GfxDevice& device)
{
    RenderSettings* settings = GetRenderSettings();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    // Values for a scene without a sun: a fixed direction and black light. They are still
    // uploaded, so the sky does not pick up the light of an earlier draw.
    Vector4f position(0, 0, -1, 0);
    Vector4f color(0, 0, 0, 0);
    if (sun != nullptr)
    {
        const SharedLightData& data = sun->GetLightData();
        // The light's backward axis in world space, pointing towards the light; an unrotated light
        // gives (0,0,-1), the same as the default. The zero w marks a direction rather than a
        // position.
        const Vector3f d = data.localToWorld.MultiplyVector3(Vector3f(0, 0, -1));
        position = Vector4f(d.x, d.y, d.z, 0.0f);
        // While a reflection probe renders, the colour stays black but the direction is kept.
        if (!IsRenderingReflectionProbe())
            color = Vector4f(data.finalColor.r, data.finalColor.g, data.finalColor.b, data.finalColor.a);
    }
    device.SetBuiltinVector(VectorSlot("_WorldSpaceLightPos0"), position);
    device.SetBuiltinVector(VectorSlot("_LightColor0"), color);
    device.SetBuiltinParamsChanged();
    // The per-object lighting of a draw without lights: nothing lands in the
    // sheet until the render loops' object lighting is in, and an empty sheet
    // is not handed over.
    DynamicPropertySheetScope scope(device);
    ApplyDynamicPropertySheet(scope);
}

SkyboxView GetSkyboxView(const Camera& camera)
{
    SkyboxView view;
    view.position = camera.GetCameraToWorldMatrix().GetPosition();
    view.nearPlane = camera.GetNear();
    view.farPlane = camera.GetFar();
    view.fieldOfView = camera.GetFov();
    view.aspect = camera.GetAspect();
    view.orthographic = camera.GetOrthographic();
    return view;
}

// Builds a projection without a far limit. At view distance d, depth after the divide is (1 - e) -
// n(2 - e) / d, with n the reduced near plane: -1 at d = n, approaching 1 - e at infinity. The
// small e keeps distant sky just inside the far end of the depth range.
Matrix4x4f ComputeSkyboxProjection(const SkyboxView& view, float projectionEpsilonFactor)
{
    Matrix4x4f projection;
    // A near plane of 0.3 becomes 0.003, which keeps near clipping away from the sky geometry.
    const float nearPlane = view.nearPlane * 0.01f;
    if (view.orthographic)
        projection.SetIdentity();
    else
        projection.SetPerspective(view.fieldOfView, view.aspect, nearPlane, view.farPlane);
    const float e = projectionEpsilonFactor * 1e-6f;
    // These entries replace the depth terms, so farPlane no longer affects the result. An
    // orthographic view starts from identity, ignoring field of view and aspect, and still gets a
    // w that grows with distance.
    projection.Get(2, 2) = e - 1.0f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = nearPlane * (e - 2.0f);
    return projection;
}

void DrawSkyForCamera(Material& material, const Camera& camera)
{
    DrawSkybox(material, GetSkyboxView(camera));
}

void DrawSkybox(Material& material, const SkyboxView& view)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // Saved before anything changes, as the code below overwrites the projection and world; no
    // path returns between here and the restore.
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();

    // No stereo module: the mono path only.
    const float scale = view.farPlane * 10.0f;
    // Centres the shape on the camera, so moving never brings its surface closer. With a far plane
    // of 1000 the scale is 10000, well past the far plane, which works because the sky projection
    // does not clip there.
    Matrix4x4f world;
    world.SetTranslate(view.position);
    world.Scale(Vector3f(scale, scale, scale));
    device->SetProjectionMatrix(ComputeSkyboxProjection(view));
    // Needed after replacing the projection alone; the combined matrix would otherwise still hold
    // the camera's own projection.
    device->UpdateViewProjectionMatrix();
    device->SetWorldMatrix(world);

    // Must come before the passes are bound, so that they see the sun's values.
    SetupSkyMainLight(*device);
    if (UsesSixSidedSkybox(material))
        for (int32_t face = 0; face < 6; ++face)
            DrawSkyCubeFace(material, face);
    else
        DrawSkySphere(material);

    // Projection, view, world: the view derives the view-projection from the
    // projection in place and resets the world.
    device->SetProjectionMatrix(savedProjection);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}
