/*
 * Keeps the stack of nested GUI clip regions during an event and derives from its top entry the
 * local mouse position, the visible rectangle and, on repaint, the device projection and clip mask
 * matrix. BeginOnGUI stores the absolute mouse and pushes a root entry; Push and Pop change the
 * stack and then run Apply, which recomputes everything that depends on the top; EndOnGUI hands
 * the absolute mouse back to the event. Apply and UpdateMouse need a non-empty stack. The current
 * clip rectangle and GUI scale are file-level values shared by all GUIClipState objects, so the
 * latest write wins.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include "Runtime/Camera/GUIPixelGrid.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Services/Input/GUIEventData.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Position and size, so it spans -10000 to 30000 on both axes.
constexpr Rectf kScreenBounds(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
constexpr int32_t kGUIRepaint = 7;
constexpr int32_t kGUIScrollWheel = 6;

// Changed only through SetGUIClipRect, which Apply reaches on repaint alone; the GUI scale below
// is updated on every Apply.
Rectf s_CurrentClipRect;
PPtr<Texture2D> s_ClipTexture;

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
float s_CurrentGUIScale = 1.0f;

// Projective transform of a 2D point; (0, 0) when the divisor vanishes.
Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    // The point has z = 0, so the matrix's third column plays no part.
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 0.0000001f)
        return Vector2f(0.0f, 0.0f);
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    return Vector2f(x / w, y / w);
}

// Leaves out the projective divide, so it agrees with TransformPoint only while the divisor is 1.
Vector2f TransformAffine(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

// The length that a unit step along the axis gets, which is its scale; rotation and translation do
// not change it.
float ColumnLength(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return std::sqrt(x * x + y * y + z * z);
}

// The target's size in pixels: the active render texture's, else the display's.
Vector2f GetTargetSize(int32_t displayIndex)
{
    // While a render texture is active the display index is ignored.
    if (RenderTexture* active = RenderTexture::GetActive())
        return Vector2f(float(active->GetDataWidth()), float(active->GetDataHeight()));
    const Rectf display = GetScreenManager().GetDisplaySize(displayIndex);
    return Vector2f(display.width, display.height);
}

// The device projection over the clip region, its view identity.
void SetGUIClipProjection(GfxDevice& device, float left, float right, float bottom, float top,
                          const Matrix4x4f& transform)
{
    Matrix4x4f projection;
    projection.SetOrtho(left, right, bottom, top, -1.0f, 100.0f);
    projection.Multiply(transform);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Identity());
}
} // namespace

GUIClipEntry GetGUIClipRootEntry()
{
    GUIClipEntry root;
    root.clip = kScreenBounds;
    root.pushed = kScreenBounds;
    // Cancels the clip origin of -10000, so root coordinates equal absolute ones. The global
    // scroll offset stays 0 to keep this 10000 out of the children's sums.
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    root.globalScrollOffset = Vector2f(0.0f, 0.0f);
    root.renderOffset = Vector2f(0.0f, 0.0f);
    root.scale = 1.0f;
    return root;
}

GUIClipState::GUIClipState()
    : m_Stack(kMemDynamicArray), m_GUIMatrix(Identity()), m_InverseGUIMatrix(Identity()), m_CombinedMatrix(Identity()),
      m_InverseCombinedMatrix(Identity()), m_BaseMatrix(Identity())
{
}

// The event must still hold the absolute mouse position here, because Apply overwrites it with the
// local one.
void GUIClipState::BeginOnGUI(GUIEventData& event)
{
    m_AbsoluteMousePosition = event.mousePosition;
    m_AbsoluteLastMousePosition = event.mousePosition - event.delta;
    m_GUIMatrix = Identity();
    m_InverseGUIMatrix = Identity();
    m_CombinedMatrix = Identity();
    m_InverseCombinedMatrix = Identity();
    m_BaseMatrix = Identity();
    // Drops entries left from an earlier event before the root goes in.
    m_Stack.clear();
    m_Stack.push_back(GetGUIClipRootEntry());
    m_ScreenBounds = kScreenBounds;
    Apply(event);
}

void GUIClipState::EndOnGUI(GUIEventData& event)
{
    // Ignored and used events skip the balance check; otherwise exactly the root entry should
    // remain.
    if (event.type != kGUIIgnore && event.type != kGUIUsed)
    {
        if (m_Stack.empty())
            LogReport(kLogModeError, "GUI Error: You are popping more GUIClips than you are pushing. Make sure they "
                                     "are balanced)");
        else if (m_Stack.size() > 1)
            LogReport(kLogModeError, "GUI Error: You are pushing more GUIClips than you are popping. Make sure they "
                                     "are balanced)");
    }
    if (!m_Stack.empty())
        m_Stack.pop_back();
    // Undoes the local coordinates written by UpdateMouse, so code after the GUI sees absolute
    // values again.
    event.mousePosition = m_AbsoluteMousePosition;
    event.delta = m_AbsoluteMousePosition - m_AbsoluteLastMousePosition;
}

// The rectangle is relative to the parent's scrolled content. With a parent clip of (100, 50, 200,
// 100) and no scroll, a child at x = -20, 100 wide, starts at absolute 80: it is cut to 100, its
// scroll drops by 20 and its width becomes 80. Clip plus scroll is still 80, so the child's own
// coordinates do not shift.
void GUIClipState::Push(GUIEventData& event, const Rectf& r, Vector2f& scroll, const Vector2f& renderOffset,
                        bool resetOffset)
{
    if (m_Stack.empty())
    {
        LogReport(kLogModeError, "GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry parent = m_Stack.back();
    const Rectf& p = parent.clip;
    float x = r.x + p.x + parent.scrollOffset.x;
    float y = r.y + p.y + parent.scrollOffset.y;
    if (x < p.x)
    {
        scroll.x += x - p.x;
        x = p.x;
    }
    if (y < p.y)
    {
        scroll.y += y - p.y;
        y = p.y;
    }
    const float right = std::min(parent.scrollOffset.x + p.x + r.x + r.width, p.x + p.width);
    const float bottom = std::min(parent.scrollOffset.y + p.y + r.y + r.height, p.y + p.height);
    // A child wholly beyond the parent's edge gets width 0 here instead of a negative one.
    float width = std::max(x, right) - x;
    float height = std::max(y, bottom) - y;

    GUIClipEntry entry;
    entry.pushed = r;
    // Overwritten by the Apply at the end.
    entry.scale = 1.0f;
    if (!resetOffset)
    {
        entry.clip = Rectf(x, y, width, height);
        entry.scrollOffset = scroll;
        entry.globalScrollOffset = parent.globalScrollOffset + scroll;
        entry.renderOffset = parent.renderOffset + renderOffset;
    }
    else
    {
        // The region ignores the GUI matrix's scale and translation.
        const float kx = 1.0f / (m_GUIMatrix.Get(0, 0) + 0.000001f);
        // The small addend keeps a scale of exactly zero from giving an infinite factor.
        const float ky = 1.0f / (m_GUIMatrix.Get(1, 1) + 0.000001f);
        // Shrinks about the centre: at a scale of 2 a width of 200 becomes about 100 and x moves
        // right by about 50.
        x += width * (1.0f - kx) / 2.0f;
        y += height * (1.0f - ky) / 2.0f;
        // Replaces the caller's scroll, including the overhang adjustment made above.
        scroll = Vector2f(m_GUIMatrix.Get(0, 3) * kx, m_GUIMatrix.Get(1, 3) * ky);
        width *= kx;
        height *= ky;
        entry.clip = Rectf(x, y, width, height);
        entry.scrollOffset = scroll;
        entry.globalScrollOffset = parent.globalScrollOffset + scroll;
        // The parent's render offset is not added here, unlike in the other branch.
        entry.renderOffset = renderOffset + scroll + Vector2f(x, y);
    }
    m_Stack.push_back(entry);
    Apply(event);
}

void GUIClipState::Pop(GUIEventData& event)
{
    // The root entry has to stay, because Apply reads the top of the stack.
    if (m_Stack.size() < 2)
    {
        LogReport(kLogModeError, "Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    // Brings back the parent's mouse position, visible rectangle and, on repaint, its projection.
    Apply(event);
}

Vector2f GUIClipState::ToLocal(const Vector2f& absolute) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& e = m_Stack.back();
    const Vector2f p = TransformPoint(m_InverseCombinedMatrix, absolute);
    // The local origin lies at clip plus scroll. With an identity matrix, clip.y = 50 and a scroll
    // of -30, absolute y = 100 becomes 80.
    return Vector2f(p.x - (e.clip.x + e.scrollOffset.x), p.y - (e.clip.y + e.scrollOffset.y));
}

void GUIClipState::UpdateMouse(GUIEventData& event)
{
    const GUIClipEntry& e = m_Stack.back();
    event.mousePosition = ToLocal(m_AbsoluteMousePosition);
    // Tested before the clip and scroll offsets are subtracted, since the clip rectangle is stored
    // in that same space.
    m_MouseInside = e.clip.Contains(TransformPoint(m_InverseCombinedMatrix, m_AbsoluteMousePosition));
    // A wheel event keeps its delta as it arrived. For other events the movement is measured
    // between two local points, so at a combined scale of 2 a move of 10 becomes 5.
    if (event.type != kGUIScrollWheel)
        event.delta = event.mousePosition - ToLocal(m_AbsoluteLastMousePosition);
}

void GUIClipState::Apply(GUIEventData& event)
{
    GUIClipEntry& e = m_Stack.back();
    m_CombinedMatrix = m_BaseMatrix;
    m_CombinedMatrix.Multiply(m_GUIMatrix);
    // Axis scales of 2 and 3 give 2.5.
    e.scale = (ColumnLength(m_CombinedMatrix, 0) + ColumnLength(m_CombinedMatrix, 1)) * 0.5f;
    s_CurrentGUIScale = e.scale;
    SetGUIPixelScale(e.scale);
    // Must precede UpdateMouse and the corner transforms, which both read the inverse.
    Matrix4x4f::Invert(m_CombinedMatrix, m_InverseCombinedMatrix);

    UpdateMouse(event);

    // The screen bounds in the region's coordinates cut the visible rectangle.
    const Vector2f shift(e.clip.x + e.scrollOffset.x, e.clip.y + e.scrollOffset.y);
    const Vector2f corners[4] = {
        TransformAffine(m_InverseCombinedMatrix, Vector2f(m_ScreenBounds.x, m_ScreenBounds.y)) - shift,
        TransformAffine(m_InverseCombinedMatrix, Vector2f(m_ScreenBounds.GetXMax(), m_ScreenBounds.y)) - shift,
        TransformAffine(m_InverseCombinedMatrix, Vector2f(m_ScreenBounds.x, m_ScreenBounds.GetYMax())) - shift,
        TransformAffine(m_InverseCombinedMatrix, Vector2f(m_ScreenBounds.GetXMax(), m_ScreenBounds.GetYMax())) - shift};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    // All four corners are needed, because under a rotation any of them can be the outermost.
    for (const Vector2f& c : corners)
    {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // In local coordinates the clip starts at minus the scroll: a width of 200 with scroll.x = -30
    // covers 30 to 230.
    const float left = std::max(-e.scrollOffset.x, minX);
    const float top = std::max(-e.scrollOffset.y, minY);
    const float right = std::min(e.clip.width - e.scrollOffset.x, maxX);
    const float bottom = std::min(e.clip.height - e.scrollOffset.y, maxY);
    // Width or height turns negative when clip and screen bounds do not meet; IsGUIClipRectEmpty
    // counts that as empty.
    m_VisibleRect = Rectf(left, top, right - left, bottom - top);

    // Other events leave the device and the current clip rectangle untouched.
    if (event.type != kGUIRepaint)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const float w = std::max(e.clip.width, 0.0f);
    const float h = std::max(e.clip.height, 0.0f);
    const Vector2f target = GetTargetSize(event.displayIndex);
    // The share of the target that the clip covers: 200 of 800 pixels gives 0.25.
    const Vector2f k(w / target.x, h / target.y);
    const Vector2f p =
        TransformPoint(m_CombinedMatrix, Vector2f(e.clip.x - e.renderOffset.x, e.clip.y - e.renderOffset.y));
    Matrix4x4f transform;
    transform.SetScale(Vector3f(k.x, k.y, 1.0f));
    transform.Get(0, 3) = k.x * p.x;
    transform.Get(1, 3) = k.y * p.y;
    // The viewport is the whole target; the region's limits reach the shaders through the clip
    // matrix set by SetGUIClipRect.
    device->SetViewport(RoundRectToInt(Rectf(0.0f, 0.0f, target.x, target.y)));
    // The corner of the unscrolled region, scaled like the transform, becomes the left and top
    // edge of the projection.
    Vector2f q = TransformPoint(m_CombinedMatrix, Vector2f(-e.scrollOffset.x, -e.scrollOffset.y));
    q = Vector2f(q.x * k.x, q.y * k.y);
    transform.Multiply(m_CombinedMatrix);
    const float d = m_PixelsPerPoint;
    // The larger y is passed as the bottom, so y grows downwards. Dividing by the pixels per point
    // halves the span at 2, which doubles the size on the target.
    SetGUIClipProjection(*device, q.x, q.x + e.clip.width / d, q.y + e.clip.height / d, q.y, transform);
    SetGUIClipRect(m_VisibleRect);
}

// Maps the rectangle to 0.0625 to 0.9375 of the mask. For x = 100 and width 200 the scale is
// 0.004375 and the offset -0.375, so 100 gives 0.0625 and 300 gives 0.9375.
Matrix4x4f CalculateGUIClipTextureMatrix(const Rectf& rect)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Matrix4x4f m = Identity();
    // With an infinite scale and x = 0 the offset below becomes NaN, hence the IsGUIClipRectEmpty
    // test before drawing.
    m.Get(0, 0) = rect.width <= 0.0f ? kInfinity : 0.875f / rect.width;
    m.Get(1, 1) = rect.height <= 0.0f ? kInfinity : 0.875f / rect.height;
    m.Get(0, 3) = 0.0625f - rect.x * m.Get(0, 0);
    m.Get(1, 3) = 0.0625f - rect.y * m.Get(1, 1);
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    return m;
}

void SetGUIClipRect(const Rectf& rect)
{
    // Stored even without a device, so the getters still answer.
    s_CurrentClipRect = rect;
    if (GfxDevice* device = GetGfxDevice())
    {
        device->SetBuiltinMatrix(kBuiltinMatrixGUIClipTexture, CalculateGUIClipTextureMatrix(rect));
        device->SetBuiltinParamsChanged();
    }
}

const Rectf& GetGUIClipRect()
{
    return s_CurrentClipRect;
}

float GetGUIClipScale()
{
    return s_CurrentGUIScale;
}

bool IsGUIClipRectEmpty()
{
    // Written as negated comparisons so that a NaN side counts as empty too.
    return !(s_CurrentClipRect.width > 0.0f) || !(s_CurrentClipRect.height > 0.0f);
}

uint8_t GUIClipMaskValue(int x, int y)
{
    return x <= 0 || y <= 0 || x >= 15 || y >= 15 ? 0 : 255;
}

Texture2D* GetGUIClipTexture()
{
    if (Texture2D* made = s_ClipTexture)
        return made;
    // Nothing is cached on this path, so a later call tries again once a device exists.
    if (GetGfxDevice() == nullptr)
        return nullptr;
    Texture2D* texture = builtintex::CreateAlpha8Texture("CorvaGUIClip", 16, 16,
                                                         [](uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
                                                         { *texel = GUIClipMaskValue(x, y); });
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    s_ClipTexture = PPtr<Texture2D>(texture);
    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
    {
        FastPropertyName name;
        name.Init("_GUIClipTexture");
        globals->SetTexture(TexturePropertyNames(name), texture);
    }
    return texture;
}
