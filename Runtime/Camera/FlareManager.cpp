/*
 * Fades lens flares in and out per camera and draws them as camera-facing quads. Callers fill
 * records through handles; RenderFlares first runs Update, whose jobs project and raycast the used
 * flares and step their visibility for the current camera, then passes the flares still visible to
 * a second set of jobs that write their vertices. The records and each camera's visibility array
 * share one index, the flare handle, so they must grow together. The jobs hold raw pointers into
 * these arrays and into locals, so the function that schedules them also waits for them.
 */
#include "Runtime/Camera/FlareManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace
{
// Constant-initialised, so it is null before any static constructor runs and Get can be called
// from one.
constinit FlareManager* s_FlareManager = nullptr;
StaticVertexFormat s_FlareVertexFormat(13);
PPtr<Material> s_FlareMaterial;
constexpr float kDirectionalRayLength = 10000.0f;

// An array of job data pointers: on the stack up to the limit, else in
// temporary memory.
template <class T> class JobPointerArray
{
public:
    // Points m_Data at the store in use: 1999 entries still fit the stack array, 2000 go to
    // m_Heap. The entries start uninitialised, so the caller must fill them before passing data()
    // on. As m_Data may point into the object itself, the object must not be copied or moved.
    explicit JobPointerArray(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count > size_t(FlareManager::kStackJobArray))
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
        else
            m_Data = m_Stack;
    }
    T*& operator[](size_t i) { return m_Data[i]; }
    T** data() { return m_Data; }

private:
    T* m_Stack[FlareManager::kStackJobArray];
    dynamic_array<T*> m_Heap;
    T** m_Data;
};

// The camera's world-to-viewport mapping, taken once per update so that the
// jobs project their own flares without touching the camera; the camera's
// own arithmetic, step by step.
struct ViewportProjection
{
    Matrix4x4f worldToClip;
    RectInt screen;
    Rectf viewport;
    Vector3f position;
    Vector3f forward;

    explicit ViewportProjection(const Camera& camera)
        : worldToClip(camera.GetWorldToClipMatrix()), screen(camera.GetScreenViewportRectInt()),
          viewport(camera.GetScreenViewportRect())
    {
        const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
        position = cameraToWorld.GetPosition();
        forward = cameraToWorld.GetAxisZ();
    }

    // One component of worldToClip x (p, 1): the dot product of a matrix row with the point, whose
    // w is taken as 1.
    float Row(int row, const Vector3f& p) const
    {
        const Vector4f r = worldToClip.GetRow(row);
        return r.x * p.x + r.y * p.y + r.z * p.z + r.w;
    }

    // Goes from clip space to pixels, then to a fraction of the viewport. With screen and viewport
    // both starting at x 0 and 800 wide, a clip x / w of 0 gives (0 + 1) x 800 x 0.5 = 400, then
    // 400 / 800 = 0.5. The z result is the distance in front of the camera, negated because the
    // camera's z axis points backwards.
    Vector3f WorldToViewportPoint(const Vector3f& p) const
    {
        Vector3f point(0.0f, 0.0f, 0.0f);
        const float w = Row(3, p);
        // A w near zero would blow up the divisions, so such a point keeps zeros for its pixel
        // position and depth.
        if (std::fabs(w) > 1e-7f)
            point = Vector3f(float(screen.x) + (Row(0, p) / w + 1.0f) * float(screen.width) * 0.5f,
                             float(screen.y) + (Row(1, p) / w + 1.0f) * float(screen.height) * 0.5f,
                             -Dot(p - position, forward));
        // An empty viewport gives 0, 0, which the strict test in VisibilityJob counts as not seen.
        if (viewport.width == 0.0f || viewport.height == 0.0f)
            return Vector3f(0.0f, 0.0f, 0.0f);
        return Vector3f((point.x - viewport.x) / viewport.width, (point.y - viewport.y) / viewport.height, point.z);
    }
};

struct VisibilityItem
{
    Vector3f point;
    Vector3f rayDirection;
    float rayLength;
    int32_t raycastMask;
    float step;
    bool directional;
    float* visibility;
};

struct VisibilityBlock
{
    const ViewportProjection* projection;
    float farPlane;
    Vector3f cameraPosition;
    int32_t count;
    VisibilityItem items[FlareManager::kFlaresPerVisibilityJob];
};

void VisibilityJob(void* userData, uint32_t index)
{
    // userData is an array of block pointers and the index picks one block. No two items share a
    // visibility entry, so the jobs write their results without a lock.
    const VisibilityBlock& block = *static_cast<VisibilityBlock* const*>(userData)[index];
    IRaycast* raycast = GetIRaycast();
    for (int32_t i = 0; i < block.count; ++i)
    {
        const VisibilityItem& item = block.items[i];
        const Vector3f p = block.projection->WorldToViewportPoint(item.point);
        // A directional flare skips the far-plane test because its point only marks a direction
        // from the camera. The viewport edges are excluded: an x of exactly 0 or 1 is not seen.
        bool seen = (item.directional || p.z < block.farPlane) && p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f;
        // The raycast comes last, so it is spent only on flares inside the view. Without a physics
        // interface no collider hides a flare.
        if (seen && raycast != nullptr)
        {
            RaycastHit hit;
            if (raycast->Raycast(Ray(block.cameraPosition, item.rayDirection), item.raycastMask, 0, hit,
                                 item.rayLength))
                seen = false;
        }
        *item.visibility = StepFlareVisibility(*item.visibility, seen, item.step);
    }
}

// The geometry items with the flares they are made from.
struct FlareJobBatch
{
    const FlareGeometry* flares;
    // Declared with one entry but allocated with room for a whole run of flares; RenderFlares
    // works out the size.
    alignas(16) DynamicGeometryJobItem items[1];
};

void FillFlare(void* userData, uint32_t index)
{
    // The job is given only the items array, so stepping back by the offset of items recovers the
    // batch and with it the flares. This works only while the array passed is the items member of
    // a FlareJobBatch.
    const FlareJobBatch* batch =
        reinterpret_cast<const FlareJobBatch*>(static_cast<uint8_t*>(userData) - offsetof(FlareJobBatch, items));
    const DynamicGeometryJobItem& item = batch->items[index];
    if (item.vertexData != nullptr)
        WriteFlareVertices(batch->flares[index], static_cast<FlareVertex*>(item.vertexData));
}

// Holds the fence of the latest run only; RenderFlares waits on it before scheduling the next run.
JobWaitHandle s_GeometryFence;
void KeepGeometryFence(const JobWaitHandle& fence)
{
    s_GeometryFence = fence;
}

uint8_t ToLinearByte(uint8_t channel)
{
    // Clamped before scaling, so the rounded result stays within 0 to 255 and fits the byte.
    return uint8_t(std::lround(std::clamp(GammaToLinearSpace(channel / 255.0f), 0.0f, 1.0f) * 255.0f));
}

// The cells of layouts 0 and 1 that are not the large first one: columns of
// the given width from x, rows of the given height from y; odd indices left.
void GridCell(int32_t k, float x, float y, float width, float height, float out[4])
{
    // The C++ remainder takes the sign of k and division rounds towards zero, so both lines adjust
    // negatives to round downwards: k = 3 gives column 1, row 1, and k = -1 gives column 1, row
    // -1.
    const int32_t column = ((k % 2) + 2) % 2;
    const int32_t row = k >= 0 ? k / 2 : (k - 1) / 2;
    out[0] = x + column * width;
    out[1] = y + row * height;
    out[2] = out[0] + width;
    out[3] = out[1] + height;
}
} // namespace

// --- Element cells, vertices and visibility --------------------------------------------------------------------------

void FlareElementCell(int32_t layout, int32_t imageIndex, const Vector2f& inset, float out[4])
{
    // Cleared for the first three cells of layout 1: their left and bottom edges stay put and the
    // inset moves only the right and top ones.
    bool nearEdges = true;
    if (layout == 1)
    {
        // Later indices go to GridCell: index 10 becomes k = 7, column 1, row 3, a cell from 0.75,
        // 0.875 to 1, 1 before the inset.
        if (imageIndex == 0 || imageIndex == 1 || imageIndex == 2)
        {
            const float cells[3][4] = {{0.0f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.75f}, {0.0f, 0.75f, 0.5f, 1.0f}};
            std::copy(cells[imageIndex], cells[imageIndex] + 4, out);
            nearEdges = false;
        }
        else
            GridCell(imageIndex - 3, 0.5f, 0.5f, 0.25f, 0.125f, out);
    }
    else if (layout >= 2)
    {
        // n is at least 1 here, so the divisions and remainders below never meet zero. Layout 3
        // gives n = 2 and size 0.5: index 3 lands in column 1, row 1, and index -1 in column 1,
        // row -1, the same downward rounding as in GridCell.
        const int32_t n = layout - 1;
        const float size = 1.0f / float(n);
        const int32_t column = ((imageIndex % n) + n) % n;
        const int32_t row = imageIndex >= 0 ? imageIndex / n : (imageIndex - n + 1) / n;
        out[0] = column * size;
        out[1] = row * size;
        out[2] = out[0] + size;
        out[3] = out[1] + size;
    }
    else if (imageIndex == 0)
    {
        // Reached for layout 0 and for negative layouts too. The other indices use GridCell, where
        // index 4 becomes k = 3 and covers 0.5, 0.75 to 1, 1.
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
        out[3] = 0.5f;
    }
    else
        GridCell(imageIndex - 1, 0.0f, 0.5f, 0.5f, 0.25f, out);
    if (nearEdges)
    {
        out[0] += inset.x;
        out[1] += inset.y;
    }
    out[2] -= inset.x;
    out[3] -= inset.y;
}

void WriteFlareVertices(const FlareGeometry& flare, FlareVertex* out)
{
    Vector3f position;
    if (flare.directional)
    {
        // Here position holds the light's direction, so it is rotated without translation,
        // reversed to point back at the source and scaled to directionalDistance. A view-space
        // direction of (0, 0, 1) with a distance of 0.6 ends at (0, 0, -0.6), which is a depth of
        // 0.6.
        const Vector3f direction = flare.worldToCamera.MultiplyVector3(flare.position);
        const float length = Magnitude(direction);
        position = length > 1e-5f ? direction * (-flare.directionalDistance / length) : Vector3f(0, 0, 0);
    }
    else
        position = flare.worldToCamera.MultiplyPoint3(flare.position);
    const float depth = -position.z;
    Vector2f toCentre(position.x, position.y);
    const float planar = std::sqrt(toCentre.x * toCentre.x + toCentre.y * toCentre.y);
    // The unit direction in the view plane from the view axis out to the flare. A flare on the
    // axis has none, so it takes (1, 0), which leaves rotating elements aligned with right and up.
    toCentre = planar > 0.00001f ? Vector2f(toCentre.x / planar, toCentre.y / planar) : Vector2f(1.0f, 0.0f);

    float brightness = flare.brightness;
    // A negative factor brings the flare in with depth: k = -0.1 at depth 10 gives 1 - e^-1, about
    // 0.63, while depth 0 gives 0.
    if (flare.useFade)
        brightness *= 1.0f - std::exp(flare.fadeValue * depth);
    // Fading scales colours by this converted value, while zooming scales sizes by the unconverted
    // brightness, so both are kept.
    const float gammaBrightness = LinearToGammaSpace(brightness);
    const Vector3f worldUpInView = flare.worldToCamera.MultiplyVector3(Vector3f(0, 1, 0));

    for (int32_t e = 0; e < flare.elementCount; ++e)
    {
        const FlareElement& element = flare.elements[e];
        float cell[4];
        FlareElementCell(flare.textureLayout, element.m_ImageIndex, flare.textureInset, cell);
        const float u0 = cell[0], u1 = cell[2];
        // V runs against the cell's vertical axis: a cell from 0 to 0.5 gives v0 = 1 at the bottom
        // and v1 = 0.5 at the top.
        const float v0 = 1.0f - cell[1], v1 = 1.0f - cell[3];

        // Scaling by depth keeps the element's size on screen constant under perspective. The axes
        // go out from the centre on both sides, so this is a half extent: depth 20 and m_Size 10
        // give 20 x 10 x 0.01 = 2.
        float size = depth * element.m_Size * 0.01f;
        if (element.m_Zoom)
            size *= brightness;
        ColorRGBAf color = element.m_Color;
        if (element.m_UseLightColor)
            color = ColorRGBAf(color.r * flare.color.r, color.g * flare.color.g, color.b * flare.color.b,
                               color.a * flare.color.a);
        if (element.m_Fade)
            color = ColorRGBAf(color.r * gammaBrightness, color.g * gammaBrightness, color.b * gammaBrightness,
                               color.a * gammaBrightness);
        ColorRGBA32 packed(color);
        // Alpha is passed through, since only the colour channels are gamma encoded.
        if (flare.linearColorSpace)
            packed = ColorRGBA32(ToLinearByte(packed.r), ToLinearByte(packed.g), ToLinearByte(packed.b), packed.a);
        const uint32_t word = packed.GetUInt32();

        // Only x and y are scaled, so all elements stay on the plane at the flare's depth: a
        // position of 0.5 is halfway to the centre, and 2 is mirrored to the opposite side.
        const float along = 1.0f - element.m_Position;
        const Vector3f centre(position.x * along, position.y * along, position.z);
        Vector3f right, up;
        CameraFacingAxes(centre, flare.perspective, element.m_Rotate ? worldUpInView : Vector3f(0, 1, 0), right, up);
        Vector3f axisX = right * size;
        Vector3f axisY = up * size;
        if (element.m_Rotate)
        {
            // Turns the quad so that its x axis follows the line from the centre through the flare
            // and its y axis lies a quarter turn from it. Both are also stretched: a size of 2
            // becomes 2.8.
            const Vector3f rotatedX = (right * toCentre.x + up * toCentre.y) * (1.4f * size);
            const Vector3f rotatedY = (up * toCentre.x - right * toCentre.y) * (1.4f * size);
            axisX = rotatedX;
            axisY = rotatedY;
        }
        // Element e owns vertices 4e to 4e + 3, which matches the elementCount * 4 that
        // RenderFlares requests. The corners go round the quad: left bottom, left top, right top,
        // right bottom.
        FlareVertex* quad = out + 4 * e;
        quad[0] = FlareVertex{centre - axisX - axisY, word, u0, v0};
        quad[1] = FlareVertex{centre - axisX + axisY, word, u0, v1};
        quad[2] = FlareVertex{centre + axisX + axisY, word, u1, v1};
        quad[3] = FlareVertex{centre + axisX - axisY, word, u1, v0};
    }
}

float StepFlareVisibility(float current, bool seen, float step)
{
    // With a step of 0.2, a seen flare at 0.9 is capped at 1, and an unseen one at 0.5 drops by
    // 0.1 to 0.4. The clamps land exactly on the target, after which the value is returned
    // unchanged.
    const float target = seen ? 1.0f : 0.0f;
    if (target > current)
        return std::min(current + step, 1.0f);
    if (target < current)
        return std::max(current - step * 0.5f, 0.0f);
    return current;
}

// --- The manager -----------------------------------------------------------------------------------------------------

FlareManager& FlareManager::Get()
{
    if (s_FlareManager == nullptr)
    {
        // The object is constructed in labelled memory, so Destroy has to call the destructor
        // itself and free under the same label.
        void* memory =
            AllocateWithLabel(sizeof(FlareManager), alignof(FlareManager), kMemRenderer, 0, __FILE__, __LINE__);
        s_FlareManager = new (memory) FlareManager();
    }
    return *s_FlareManager;
}

void FlareManager::Destroy()
{
    if (s_FlareManager == nullptr)
        return;
    s_FlareManager->~FlareManager();
    FreeWithLabel(s_FlareManager, kMemRenderer);
    s_FlareManager = nullptr;
}

FlareManager::FlareManager() : m_Flares(kMemRenderer) {}

int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
        if (!m_Flares[i].used)
        {
            // A reused slot starts from a default record and zero visibility for every camera, so
            // nothing of the deleted flare carries over to the new handle.
            m_Flares[i] = FlareRecord();
            for (auto& [camera, visibility] : m_CameraBrightness)
                visibility[i] = 0.0f;
            return int32_t(i);
        }
    m_Flares.push_back(FlareRecord());
    // Every camera's array grows along with the records, because Update and RenderFlares index it
    // by flare handle.
    for (auto& [camera, visibility] : m_CameraBrightness)
        visibility.push_back(0.0f);
    return int32_t(m_Flares.size()) - 1;
}

void FlareManager::UpdateFlare(int32_t handle, int32_t flare, Transform* transform, bool directional,
                               const ColorRGBAf& color, uint32_t layers, int32_t ignoreLayers, float brightness,
                               float fadeSpeed)
{
    if (handle < 0 || size_t(handle) >= m_Flares.size())
        return;
    FlareRecord& record = m_Flares[size_t(handle)];
    // The instance ID is stored instead of the pointer, so Update looks the transform up afresh
    // and can tell when it is gone.
    record.objectInstanceID = transform != nullptr ? transform->GetInstanceID() : 0;
    record.flareInstanceID = flare;
    record.directional = directional;
    record.color = color;
    record.layers = layers;
    record.ignoreLayers = uint32_t(ignoreLayers);
    record.brightness = brightness;
    record.fadeSpeed = fadeSpeed;
    record.used = true;
}

void FlareManager::DeleteFlare(int32_t handle)
{
    // The record stays in place, since removing it would shift the handles of later flares;
    // AddFlare hands the slot out again.
    if (handle >= 0 && size_t(handle) < m_Flares.size())
        m_Flares[size_t(handle)].used = false;
}

void FlareManager::AddCamera(const Camera& camera)
{
    // try_emplace returns the existing array when the camera is already registered. Clearing
    // before the resize zeroes that one too, so adding a camera again restarts its fades.
    dynamic_array<float>& visibility =
        m_CameraBrightness.try_emplace(camera.GetInstanceID(), kMemRenderer).first->second;
    visibility.clear();
    visibility.resize(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    m_CameraBrightness.erase(camera.GetInstanceID());
}

const dynamic_array<float>* FlareManager::GetVisibility(const Camera& camera) const
{
    auto found = m_CameraBrightness.find(camera.GetInstanceID());
    return found != m_CameraBrightness.end() ? &found->second : nullptr;
}

void FlareManager::Update()
{
    // Reset ahead of the early returns, so the count is 0 when no job runs.
    m_VisibilityJobCount = 0;
    Camera* camera = Camera::GetCurrentCamera();
    auto found = camera != nullptr ? m_CameraBrightness.find(camera->GetInstanceID()) : m_CameraBrightness.end();
    if (found == m_CameraBrightness.end())
        return;
    dynamic_array<float>& visibility = found->second;
    Transform* cameraTransform = camera->GetTransformPtr();
    const Vector3f cameraPosition = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    const TimeManager* time = GetTimeManager();
    // Outside play a step counts as one full second: the default fade speed of 3 gives a step of
    // 3, enough to reach 1 or 0 at once.
    const float deltaTime = IsGamePlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f;

    const ViewportProjection projection(*camera);
    dynamic_array<VisibilityBlock> blocks(kMemTempJobAlloc);
    // Blocks are filled one after another, so 25 flares in use make blocks of 10, 10 and 5, within
    // the 25 / 10 + 1 = 3 reserved.
    blocks.reserve(m_Flares.size() / kFlaresPerVisibilityJob + 1);
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        FlareRecord& record = m_Flares[i];
        if (!record.used)
            continue;
        Transform* transform = PPtr<Transform>(record.objectInstanceID).Resolve();
        // If the transform no longer resolves, the record keeps the position or direction it last
        // had.
        if (transform != nullptr)
            record.position =
                record.directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
        // A directional flare is seen where its light comes from.
        const Vector3f point = record.directional ? cameraPosition - record.position : record.position;
        if (blocks.empty() || blocks.back().count == kFlaresPerVisibilityJob)
        {
            blocks.push_back(VisibilityBlock{});
            blocks.back().projection = &projection;
            blocks.back().farPlane = camera->GetFar();
            blocks.back().cameraPosition = cameraPosition;
            blocks.back().count = 0;
        }
        VisibilityItem& item = blocks.back().items[blocks.back().count++];
        item.point = point;
        const Vector3f toFlare = point - cameraPosition;
        const float distance = Magnitude(toFlare);
        // A flare exactly at the camera has no direction; the fixed vector avoids a division by
        // zero.
        item.rayDirection = distance > 0.0f ? toFlare / distance : Vector3f(0, 0, 1);
        // The point of a directional flare is not where its light is, so the ray runs a fixed
        // length instead of ending there.
        item.rayLength = record.directional ? kDirectionalRayLength : distance;
        // The raycast takes the layers to hit, the inverse of those to ignore: an ignoreLayers of
        // 4 leaves every bit set except bit 2.
        item.raycastMask = int32_t(~record.ignoreLayers);
        item.step = record.fadeSpeed * deltaTime;
        item.directional = record.directional;
        // Points into the camera's own array, which must not be resized until the jobs are done.
        item.visibility = &visibility[i];
    }
    if (blocks.empty())
        return;
    m_VisibilityJobCount = int32_t(blocks.size());
    JobPointerArray<VisibilityBlock> jobs(blocks.size());
    // The addresses are taken after the last push_back, as a growing array could move its blocks.
    for (size_t i = 0; i < blocks.size(); ++i)
        jobs[i] = &blocks[i];
    if (GetJobQueue() == nullptr)
    {
        for (size_t i = 0; i < blocks.size(); ++i)
            VisibilityJob(jobs.data(), uint32_t(i));
        return;
    }
    JobWaitHandle fence;
    ScheduleJobForEach(fence, &VisibilityJob, jobs.data(), uint32_t(blocks.size()), nullptr);
    // The jobs read blocks, projection and the pointer array, all locals here, so the function
    // must not return before they finish.
    WaitForJobs(fence);
}

void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Camera* camera = Camera::GetCurrentCamera();
    GfxDevice* device = GetGfxDevice();
    Material* material =
        settings != nullptr ? LoadBuiltinShaderMaterial(settings->m_LensFlare, s_FlareMaterial) : nullptr;
    if (material == nullptr || material->GetShader() == nullptr || camera == nullptr || device == nullptr)
        return;
    // Has to come before the reads below, as it writes both the visibility and the record
    // positions. The early return above it therefore also skips the fade step.
    Update();
    const dynamic_array<float>* visibility = GetVisibility(*camera);
    if (m_Flares.empty() || visibility == nullptr)
        return;

    // The flares to draw, with their assets and textures.
    struct Drawn
    {
        size_t record;
        Flare* flare;
        Texture* texture;
    };
    dynamic_array<Drawn> drawn(kMemTempAlloc);
    size_t elementTotal = 0;
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        const FlareRecord& record = m_Flares[i];
        if (!record.used || (*visibility)[i] <= 0.0f)
            continue;
        Flare* flare = PPtr<Flare>(record.flareInstanceID).Resolve();
        Texture* texture = flare != nullptr ? flare->GetTexture() : nullptr;
        if (texture == nullptr)
            continue;
        drawn.push_back(Drawn{i, flare, texture});
        elementTotal += flare->m_Elements.size();
    }
    if (drawn.empty() || elementTotal == 0)
        return;

    dynamic_array<FlareGeometry> geometry(kMemTempJobAlloc);
    // Left uninitialised, so the loop below has to set every field; a field added to FlareGeometry
    // needs a line there.
    geometry.resize_uninitialized(drawn.size());
    const bool perspective = !camera->GetOrthographic();
    const bool linear = GetActiveColorSpace() == 1;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        const FlareRecord& record = m_Flares[drawn[i].record];
        const Flare& flare = *drawn[i].flare;
        FlareGeometry& g = geometry[i];
        g.worldToCamera = worldToCamera;
        // The fade acts through the brightness: a record brightness of 2 at visibility 0.25 is
        // drawn at 0.5.
        g.brightness = record.brightness * (*visibility)[drawn[i].record];
        g.color = record.color;
        g.fadeValue = flare.m_FadeValue;
        g.useFade = flare.m_UseFade;
        g.directionalDistance = 2.0f * camera->GetNear();
        g.directional = record.directional;
        g.position = record.position;
        g.textureLayout = flare.m_TextureLayout;
        g.textureInset = flare.m_TextureInset;
        g.perspective = perspective;
        g.linearColorSpace = linear;
        g.elementCount = int32_t(flare.m_Elements.size());
        g.elements = flare.m_Elements.data();
    }

    static const FastPropertyName s_FlareTexture = []
    {
        FastPropertyName name;
        name.Init("_FlareTexture");
        return name;
    }();
    // The vertices are already in view space, so the view and world matrices must be identity
    // while they are drawn. Both are put back at the end for whatever renders next.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);
    VertexFormat* format = s_FlareVertexFormat.GetVertexFormat();
    DynamicVBO* vbo = device->GetDynamicVBO();
    const int32_t subShader = material->GetShader()->GetActiveSubShaderIndex();

    // One chunk per run of flares that share a texture.
    for (size_t first = 0; first < drawn.size();)
    {
        // Only neighbours are merged, which keeps the drawing order: textures A, A, B, A make
        // three runs, of 2, 1 and 1 flares.
        size_t end = first + 1;
        while (end < drawn.size() && drawn[end].texture == drawn[first].texture)
            ++end;
        const size_t count = end - first;
        // FlareJobBatch already contains one item, so the size is counted from the offset of
        // items: 3 flares need that offset plus three items.
        const size_t batchBytes = offsetof(FlareJobBatch, items) + count * sizeof(DynamicGeometryJobItem);
        FlareJobBatch* batch = static_cast<FlareJobBatch*>(
            AllocateWithLabel(batchBytes, alignof(FlareJobBatch), kMemTempJobAlloc, 0, __FILE__, __LINE__));
        // Offset to the run's first flare, so that item i and flare i match when FillFlare uses
        // one index for both.
        batch->flares = geometry.data() + first;
        for (size_t i = 0; i < count; ++i)
        {
            DynamicGeometryJobItem* item = new (&batch->items[i]) DynamicGeometryJobItem();
            item->vertexCount = uint32_t(geometry[first + i].elementCount * 4);
            item->vertexStride = sizeof(FlareVertex);
        }
        DynamicVBOChunkHandle chunk;
        device->ScheduleDynamicGeometryJobs(&FillFlare, nullptr, &KeepGeometryFence, batch->items, int(count),
                                            kPrimitiveQuads, &chunk);
        const int32_t channels = material->SetPass(0, GetGlobalShaderPassContext(), subShader);
        // A pass that returns -1 skips only the draw. The jobs are scheduled by then, so the wait
        // and the free below must still run.
        if (channels != -1 && format != nullptr && vbo != nullptr)
        {
            ShaderPropertySheet sheet(kMemTempAlloc);
            sheet.SetTexture(TexturePropertyNames(s_FlareTexture), drawn[first].texture);
            device->SetShaderPropertiesCopied(sheet);
            vbo->DrawChunk(chunk, uint32_t(channels), format->GetAvailableChannels(),
                           format->GetVertexDeclaration(uint32_t(channels), nullptr, false), nullptr, 0);
        }
        // The jobs read the batch, so it may be freed only after they finish.
        WaitForJobs(s_GeometryFence);
        FreeWithLabel(batch, kMemTempJobAlloc);
        first = end;
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}
