#pragma once

// The weld both tile-map collider builders run over their points once they
// are in an exact order.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PixToolkit
{
// `order` names every point by its `position`, sorted by x first. Each point
// joins the first earlier survivor that `compare` finds equal (0), looked
// for among the survivors whose x lies within `tolerance`; else it survives.
// `indices` are moved onto the survivors, which are returned.
template <class Point, class Entry, class Compare>
std::vector<Point> PixTileMapWeldSorted(const std::vector<Entry>& order, const std::vector<Point>& points,
                                        std::vector<int32_t>& indices, float tolerance, Compare compare)
{
    std::vector<Point> survivors;
    // Per survivor, the first survivor of its run of exactly equal x.
    std::vector<int32_t> runStart;
    std::vector<int32_t> mapped(points.size(), 0);
    for (const Entry& entry : order)
    {
        const Point p = points[size_t(entry.position)];
        int32_t match = -1;
        for (int32_t s = int32_t(survivors.size()) - 1; s >= 0 && p.x - survivors[size_t(s)].x <= tolerance; --s)
        {
            const Point q = survivors[size_t(s)];
            if (compare(p, q) == 0)
            {
                match = s;
                break;
            }
            // The rest of this run lies lower still.
            if (q.x == p.x && q.y < p.y - tolerance)
                s = runStart[size_t(s)];
        }
        if (match < 0)
        {
            match = int32_t(survivors.size());
            const bool sameRun = match > 0 && survivors.back().x == p.x;
            runStart.push_back(sameRun ? runStart.back() : match);
            survivors.push_back(p);
        }
        mapped[size_t(entry.position)] = match;
    }
    for (int32_t& index : indices)
        if (index >= 0 && size_t(index) < mapped.size())
            index = mapped[size_t(index)];
    return survivors;
}
} // namespace PixToolkit
