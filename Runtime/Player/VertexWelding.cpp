#include "Runtime/Player/VertexWelding.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr size_t kMaxWeldVertices = 65536;
constexpr float kAttributeTolerance = 1e-6f;
// Attribute floats fall into cells three tolerances wide. A float within the
// tolerance of another lies in the other's cell or in the neighbouring cell
// on the side of the cell's half it lies in, so every vertex that can match
// is found in 2^4 cells, and one cell holds at most 3^4 kept vertices of one
// position: the weld stays linear whatever the mesh.
constexpr double kCellWidth = 3.0 * double(kAttributeTolerance);
// Beyond this many cells from 0 the float's own step is far wider than the
// tolerance: only the same value matches, and the cell is the value's bits.
constexpr double kExactCells = 281474976710656.0; // 2^48
constexpr int64_t kExactCellTag = int64_t(1) << 62;

uint64_t Mix(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    hash *= 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 32);
}

// 0.0 and -0.0 compare equal and share a key.
uint32_t PositionWord(float f)
{
    return f == 0.0f ? 0u : std::bit_cast<uint32_t>(f);
}

uint64_t PositionHash(const Vector3f& p)
{
    return Mix(Mix(Mix(0, PositionWord(p.x)), PositionWord(p.y)), PositionWord(p.z));
}

// A NaN coordinate never compares equal, and a NaN or infinite attribute
// float is never within the tolerance of anything: such a vertex neither
// merges nor is merged into, and stays out of the table.
bool CanMatch(const Vector3f& p)
{
    return p.x == p.x && p.y == p.y && p.z == p.z;
}

bool CanMatch(const WeldVertexAttributes& a)
{
    for (float f : a.values)
        if (!std::isfinite(f))
            return false;
    return true;
}

// The cell of each attribute float, and the neighbour a match may lie in
// (0 where only the cell itself can hold one).
struct AttributeCells
{
    int64_t cell[4];
    int64_t neighbour[4];
};

AttributeCells CellsOf(const WeldVertexAttributes& a)
{
    AttributeCells out;
    for (int k = 0; k < 4; ++k)
    {
        const double scaled = double(a.values[k]) / kCellWidth;
        if (std::fabs(scaled) >= kExactCells)
        {
            out.cell[k] = kExactCellTag + int64_t(std::bit_cast<uint32_t>(a.values[k]));
            out.neighbour[k] = 0;
            continue;
        }
        const double cell = std::floor(scaled);
        out.cell[k] = int64_t(cell);
        out.neighbour[k] = scaled - cell < 0.5 ? -1 : 1;
    }
    return out;
}

uint64_t IntegerHash(uint64_t hash, const WeldVertexAttributes& a)
{
    for (int k = 0; k < 4; ++k)
        hash = Mix(hash, uint32_t(a.integers[k]));
    return hash;
}

uint64_t CellHash(uint64_t groupHash, const int64_t cells[4])
{
    for (int k = 0; k < 4; ++k)
        groupHash = Mix(groupHash, uint64_t(cells[k]));
    return groupHash;
}

bool AttributesMatch(const WeldVertexAttributes& a, const WeldVertexAttributes& b)
{
    for (int k = 0; k < 4; ++k)
        if (!(std::fabs(a.values[k] - b.values[k]) <= kAttributeTolerance) || a.integers[k] != b.integers[k])
            return false;
    return true;
}

bool CanWeld(const dynamic_array<Vector3f>& positions, const dynamic_array<WeldVertexAttributes>* attributes,
             const dynamic_array<uint16_t>& indices)
{
    const size_t n = positions.size();
    if (n > kMaxWeldVertices)
    {
        LogReportFormat(kLogModeError, 0, "WeldVertices: %zu vertices do not fit 16-bit indices (at most %zu)", n,
                        kMaxWeldVertices);
        return false;
    }
    if (attributes != nullptr && attributes->size() != n)
    {
        LogReportFormat(kLogModeError, 0, "WeldVertices: %zu attribute records for %zu vertices", attributes->size(),
                        n);
        return false;
    }
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= n)
        {
            LogReportFormat(kLogModeError, 0, "WeldVertices: index %u at %zu is past the %zu vertices",
                            unsigned(indices[i]), i, n);
            return false;
        }
    return true;
}

// Every vertex is matched against the kept vertices in order: it merges
// into the most recently kept one of equal position (and matching
// attributes), else it is kept. Kept vertices are chained twice, newest
// first: by their position (and attribute integers), whose newest is the
// answer whenever it matches, and by that with their attribute cells,
// searched when it does not.
bool Weld(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttributes>* attributes,
          dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    if (!CanWeld(positions, attributes, indices))
        return false;
    const uint32_t n = static_cast<uint32_t>(positions.size());
    remap.resize(n);
    const uint32_t size = n <= 1 ? 1u : std::bit_ceil(n);
    const uint32_t mask = size - 1;
    // The heads of both tables, then both tables' next links per kept vertex.
    uint32_t* groupHeads =
        static_cast<uint32_t*>(CORVA_MALLOC(kMemTempAlloc, (size_t(size) + n) * 2 * sizeof(uint32_t)));
    uint32_t* cellHeads = groupHeads + size;
    uint32_t* groupNext = cellHeads + size;
    uint32_t* cellNext = groupNext + n;
    std::memset(groupHeads, 0xFF, size_t(size) * 2 * sizeof(uint32_t));
    Vector3f* p = positions.data();
    WeldVertexAttributes* a = attributes != nullptr ? attributes->data() : nullptr;

    auto sameGroup = [&](uint32_t j, const Vector3f& position, const WeldVertexAttributes& record)
    {
        return p[j] == position &&
               (a == nullptr || std::memcmp(a[j].integers, record.integers, sizeof(record.integers)) == 0);
    };

    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector3f position = p[i];
        const WeldVertexAttributes record = a != nullptr ? a[i] : WeldVertexAttributes{};
        const bool matchable = CanMatch(position) && (a == nullptr || CanMatch(record));
        uint32_t found = ~0u;
        uint32_t groupBucket = 0;
        uint32_t cellBucket = 0;
        AttributeCells cells{};
        uint64_t groupHash = 0;
        if (matchable)
        {
            groupHash = PositionHash(position);
            if (a != nullptr)
                groupHash = IntegerHash(groupHash, record);
            groupBucket = uint32_t(groupHash) & mask;
            uint32_t newest = groupHeads[groupBucket];
            while (newest != ~0u && !sameGroup(newest, position, record))
                newest = groupNext[newest];
            if (newest != ~0u && (a == nullptr || AttributesMatch(a[newest], record)))
                found = newest;
            if (a != nullptr && found == ~0u)
            {
                cells = CellsOf(record);
                cellBucket = uint32_t(CellHash(groupHash, cells.cell)) & mask;
                // An older vertex of the group may still match: the newest
                // that does, over every cell a match can lie in.
                for (uint32_t corner = 0; newest != ~0u && newest != found && corner < 16; ++corner)
                {
                    int64_t candidate[4];
                    bool skip = false;
                    for (int k = 0; k < 4; ++k)
                    {
                        const bool across = (corner >> k & 1u) != 0;
                        skip = skip || (across && cells.neighbour[k] == 0);
                        candidate[k] = cells.cell[k] + (across ? cells.neighbour[k] : 0);
                    }
                    if (skip)
                        continue;
                    for (uint32_t j = cellHeads[uint32_t(CellHash(groupHash, candidate)) & mask]; j != ~0u;
                         j = cellNext[j])
                        if (sameGroup(j, position, record) && AttributesMatch(a[j], record))
                        {
                            if (found == ~0u || j > found)
                                found = j;
                            break;
                        }
                }
            }
        }
        if (found != ~0u)
        {
            remap[i] = static_cast<uint16_t>(found);
            continue;
        }
        remap[i] = static_cast<uint16_t>(out);
        p[out] = position;
        if (a != nullptr)
            a[out] = record;
        if (matchable)
        {
            groupNext[out] = groupHeads[groupBucket];
            groupHeads[groupBucket] = out;
            if (a != nullptr)
            {
                cellNext[out] = cellHeads[cellBucket];
                cellHeads[cellBucket] = out;
            }
        }
        ++out;
    }
    CORVA_FREE(kMemTempAlloc, groupHeads);

    if (out == n)
        return false;
    positions.resize(out);
    if (attributes != nullptr)
        attributes->resize(out);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    return Weld(positions, nullptr, indices, remap);
}

bool WeldVerticesWithAttributes(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttributes>& attributes,
                                dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    return Weld(positions, attributes.empty() ? nullptr : &attributes, indices, remap);
}
