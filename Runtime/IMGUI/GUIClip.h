#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>

struct GUIEventData;

// One clipping region of the stack, fifteen floats.
struct GUIClipEntry
{
    // Absolute, already cut by the parent's clip rectangle.
    Rectf clip;
    // As the caller gave it.
    Rectf pushed;
    Vector2f scrollOffset;
    // The parent's global scroll offset plus this entry's scroll offset.
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
    // Mean axis scale of the combined matrix when the entry was applied.
    float scale = 1.0f;
};

// The nested clipping regions of one GUI state during an event. Main thread only.
class GUIClipState
{
public:
    GUIClipState();

    void BeginOnGUI(GUIEventData& event);
    void EndOnGUI(GUIEventData& event);
    // scrollOffset is read and may be adjusted (an overhang on the parent's
    // left or top edge, or the matrix translation with resetOffset).
    void Push(GUIEventData& event, const Rectf& screenRect, Vector2f& scrollOffset, const Vector2f& renderOffset,
              bool resetOffset);
    void Pop(GUIEventData& event);
    // The absolute point in the innermost region's coordinates; (0, 0) with
    // an empty stack.
    Vector2f ToLocal(const Vector2f& absolute) const;
    // Empties the stack (GUI code that ended by an exception).
    void Reset() { m_Stack.clear_dealloc(); }

    size_t GetCount() const { return m_Stack.size(); }
    const GUIClipEntry* GetTop() const { return m_Stack.empty() ? nullptr : &m_Stack.back(); }
    const GUIClipEntry& GetEntry(size_t index) const { return m_Stack[index]; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInside() const { return m_MouseInside; }
    const Matrix4x4f& GetGUIMatrix() const { return m_GUIMatrix; }
    // Scripts get no way to set it here; style drawing reads it for snapping.
    const Matrix4x4f& GetCombinedMatrix() const { return m_CombinedMatrix; }

    // Pixels per point of the owning state, read when repaint projections
    // are set up.
    void SetPixelsPerPoint(float pixelsPerPoint) { m_PixelsPerPoint = pixelsPerPoint; }

private:
    void Apply(GUIEventData& event);
    void UpdateMouse(GUIEventData& event);

    dynamic_array<GUIClipEntry> m_Stack;
    Matrix4x4f m_GUIMatrix;
    Matrix4x4f m_InverseGUIMatrix;
    Matrix4x4f m_CombinedMatrix;
    Matrix4x4f m_InverseCombinedMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsoluteLastMousePosition;
    Rectf m_VisibleRect;
    Rectf m_ScreenBounds;
    Matrix4x4f m_BaseMatrix;
    bool m_MouseInside = false;
    float m_PixelsPerPoint = 1.0f;
};

// The root entry pushed at the start of every event.
GUIClipEntry GetGUIClipRootEntry();

// Makes the rectangle the current clip rectangle and sets the clip texture
// matrix on the device that maps it into the mask's opaque interior.
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();
float GetGUIClipScale();
// The clip texture matrix for a rectangle; an empty side gives an infinite
// scale on that axis.
Matrix4x4f CalculateGUIClipTextureMatrix(const Rectf& rect);
// True while the current clip rectangle covers nothing; drawing is skipped
// then, as the clip matrix is not finite.
bool IsGUIClipRectEmpty();

class Texture2D;

// The clip mask "CorvaGUIClip", made on first use (the clip materials ask for
// it) and bound as the global texture "_GUIClipTexture"; point-sampled and
// clamped so its transparent border stays at the edge. Null without device.
Texture2D* GetGUIClipTexture();

// The value of the 16 x 16 clip mask "CorvaGUIClip" at a pixel: 0 on its
// one-pixel border, 255 inside, so the interior spans 0.0625 to 0.9375.
uint8_t GUIClipMaskValue(int x, int y);
