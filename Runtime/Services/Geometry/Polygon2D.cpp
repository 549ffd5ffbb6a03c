/*
 * Edits the path list of a 2D polygon while keeping the path buffers under the polygon's memory
 * label. Point copies are built in a fresh array under that label and then moved in through
 * ReplacePath. Sprite import and the label repair after a read both end in CopyPathsWithOffset,
 * which rebuilds the list path by path.
 */
#include "Runtime/Services/Geometry/Polygon2D.h"

#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (const TPath& path : m_Paths)
        total += path.size();
    return total;
}

void Polygon2D::ResizePaths(size_t count)
{
    m_Paths.resize(count, TPath(GetMemoryLabel()), true);
}

void Polygon2D::AssignPath(TPath& path, const Vector2f* points, size_t count)
{
    // Copy first: the points may lie in the path being replaced.
    TPath fresh(GetMemoryLabel());
    fresh.assign(points, points + count);
    ReplacePath(path, std::move(fresh));
}

void Polygon2D::ReplacePath(TPath& path, TPath&& fresh)
{
    // The old buffer goes while the path still carries the label it was allocated under; only then
    // does the label change.
    path.clear_dealloc();
    path.set_memory_label(GetMemoryLabel());
    path = std::move(fresh);
}

void Polygon2D::SetPathCount(int count)
{
    ResizePaths(count > 0 ? static_cast<size_t>(count) : 0);
}

void Polygon2D::SetPath(int index, const TPath& points)
{
    if (index < 0)
        CORVA_REPORT_RETURN(, kLogModeError, "Failed setting path. Index is out of bounds.");
    // On an empty polygon index 0 creates its path and passes the range test below, while index 1
    // still fails because 1 >= 0.
    if (index == 0 && m_Paths.empty())
        ResizePaths(1);
    if (static_cast<size_t>(index) >= m_Paths.size())
        CORVA_REPORT_RETURN(, kLogModeError, "Failed setting path. Index is out of bounds.");
    AssignPath(m_Paths[index], points.data(), points.size());
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count)
{
    // Copied before the surplus paths go: the points may lie in one of them.
    TPath fresh(GetMemoryLabel());
    fresh.assign(points, points + count);
    ResizePaths(1);
    ReplacePath(m_Paths[0], std::move(fresh));
}

void Polygon2D::GenerateEllipse(int pointCount, const Vector2f& radii, const Vector2f& center)
{
    // Old points are dropped first, so a pointCount of 0 or less leaves one empty path, not zero
    // paths.
    Clear();
    ResizePaths(1);
    if (pointCount <= 0)
        return;
    TPath& path = m_Paths[0];
    path.resize(static_cast<size_t>(pointCount), true);
    // The angle is accumulated step by step, as the shapes stored by older data were.
    const float step = 6.2831855f / static_cast<float>(pointCount);
    float angle = 0.0f;
    for (int i = 0; i < pointCount; ++i)
    {
        // With 4 points, radii (1, 1) and center (0, 0) this gives about (0, 1), (-1, 0), (0, -1),
        // (1, 0): counter-clockwise.
        path[i] = Vector2f(center.x - radii.x * std::sin(angle), center.y + radii.y * std::cos(angle));
        angle += step;
    }
}

void Polygon2D::AppendUnitBox()
{
    // Points already in path 0 stay and the four corners follow them; paths beyond the first are
    // dropped.
    ResizePaths(1);
    TPath& path = m_Paths[0];
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
}

void Polygon2D::ClearNonFinitePoints()
{
    for (TPath& path : m_Paths)
    {
        for (Vector2f& p : path)
        {
            // One bad coordinate resets both, but the point stays, so path sizes and indices do
            // not change.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                p = Vector2f(0.0f, 0.0f);
        }
    }
}

void Polygon2D::CopyPathsWithOffset(const TPaths& paths, const Vector2f& offset)
{
    // Clear below would destroy the source if it is this polygon's own list, so the work is redone
    // from a copy.
    if (&paths == &m_Paths)
    {
        TPaths copy(paths);
        CopyPathsWithOffset(copy, offset);
        return;
    }
    Clear();
    ResizePaths(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        AssignPath(m_Paths[i], paths[i].data(), paths[i].size());
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (TPath& path : m_Paths)
        for (Vector2f& p : path)
            p += offset;
}

void Polygon2D::GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, int32_t alphaTolerance,
                                   int32_t holeDetection, float detail)
{
    // A non-empty physics shape wins, and the tolerance, hole and detail arguments then have no
    // effect.
    if (!sprite.GetPhysicsShape().empty())
    {
        CopyPathsWithOffset(sprite.GetPhysicsShape(), offset);
        return;
    }
    TPaths outline(GetMemoryLabel());
    sprite.GenerateOutline(alphaTolerance, holeDetection != 0, outline, 0, detail);
    CopyPathsWithOffset(outline, offset);
}

void Polygon2D::RestoreLabelAfterRead(MemLabel label)
{
    bool labelsMatch = m_Paths.get_memory_label() == label;
    for (const TPath& path : m_Paths)
        labelsMatch = labelsMatch && path.get_memory_label() == label;
    if (labelsMatch)
        return;
    // Copied, not relabelled: each buffer must be freed under the label it was taken with.
    TPaths read(std::move(m_Paths));
    // Set before the copy, because GetMemoryLabel reads the label from this list and the rebuilt
    // paths take it from there.
    m_Paths.set_memory_label(label);
    CopyPathsWithOffset(read, Vector2f(0.0f, 0.0f));
}
