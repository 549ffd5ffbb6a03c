#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

class Sprite;

// A set of closed 2D paths (the shape of a 2D collider). Every path's buffer
// carries the polygon's memory label.
class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> TPath;
    typedef dynamic_array<TPath> TPaths;

    explicit Polygon2D(MemLabel label = kMemDefault) : m_Paths(label) {}

    MemLabel GetMemoryLabel() const { return m_Paths.get_memory_label(); }

    size_t GetPathCount() const { return m_Paths.size(); }
    const TPath& GetPath(size_t index) const { return m_Paths[index]; }
    const TPaths& GetPaths() const { return m_Paths; }
    size_t GetTotalPointCount() const;

    // New paths are empty; surplus paths are destroyed. A negative count counts as 0.
    void SetPathCount(int count);
    // Index 0 on a polygon without paths first creates the path; any other index
    // must name an existing path.
    void SetPath(int index, const TPath& points);
    // Exactly one path holding the points.
    void SetPoints(const Vector2f* points, size_t count);
    // n points on the ellipse, starting straight above the center and running towards -x.
    void GenerateEllipse(int pointCount, const Vector2f& radii, const Vector2f& center);
    void AppendUnitBox();
    // Every point with a non-finite coordinate becomes (0, 0).
    void ClearNonFinitePoints();
    // Replaces the paths by copies of the given ones (a sprite's physics shape or
    // its generated outline), each point moved by offset.
    void CopyPathsWithOffset(const TPaths& paths, const Vector2f& offset);
    // The sprite's physics shape, or without one the outline traced from its
    // texture (extrusion 0), each point moved by offset.
    void GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, int32_t alphaTolerance, int32_t holeDetection,
                            float detail);

    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "Polygon2D"; }
    // A reader fills empty arrays under its own label: afterwards the paths
    // are moved back under the polygon's.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        const MemLabel label = GetMemoryLabel();
        transfer.Transfer(m_Paths, "m_Paths");
        if (transfer.IsReading())
            RestoreLabelAfterRead(label);
    }

private:
    void Clear() { m_Paths.clear_dealloc(); }
    void ResizePaths(size_t count);
    void AssignPath(TPath& path, const Vector2f* points, size_t count);
    void ReplacePath(TPath& path, TPath&& fresh);
    void RestoreLabelAfterRead(MemLabel label);

    TPaths m_Paths;
};
