/*
 * Keeps flat arrays of renderers, systems, atlases and terrain chunks that refer to one another by
 * array index, and merges or removes the part belonging to one scene. Systems are the hub: a
 * system names its first renderer and its atlas, while renderers, atlases and terrain records
 * point back with a system index. Appending concatenates the arrays and shifts the new entries'
 * indices; removal cuts out a block and shifts what followed. Both finish by rebuilding the sorted
 * instance ID map that renderer lookups search. Lookups check stored indices before using them and
 * return pointers into the arrays, so a pointer must not be kept across an append or a removal.
 */
#include "Runtime/Graphics/EnlightenSceneMapping.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstddef>

namespace
{
// The index is taken as 64 bits so that both signed 32-bit and unsigned 32-bit indices arrive with
// their value intact: -1 stays negative and is refused, and 0xFFFFFFFF is compared as a large
// number.
template <class T> bool InRange(const dynamic_array<T>& array, int64_t index)
{
    return index >= 0 && uint64_t(index) < array.size();
}

// Entries behind the erased ones move down by count, so indices that refer to them must be lowered
// by the same amount afterwards.
template <class T> void EraseRange(dynamic_array<T>& array, size_t first, size_t count)
{
    array.erase(array.begin() + first, array.begin() + first + count);
}

// Moves an index read from a scene file. Any value may come in: one that
// would overflow wraps instead, ending outside the arrays like the value it
// came from, and the lookups' checks refuse it.
void ShiftStoredIndex(int32_t& index, int32_t delta)
{
    index = int32_t(uint32_t(index) + uint32_t(delta));
}
} // namespace

// The result is a position in the list of ranges, not a system index. If a handle occurs twice,
// the earlier range is found.
int32_t FindSceneIndexRange(const SceneIndexRanges& ranges, int32_t sceneHandle)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].sceneHandle == sceneHandle)
            return int32_t(i);
    return -1;
}

void SetSingleSceneIndexRange(int32_t sceneHandle, int32_t count, SceneIndexRanges& ranges)
{
    // A zero count leaves the ranges as they were, without even clearing them, so that no empty
    // range is ever stored here.
    if (count == 0)
        return;
    ranges.clear();
    AddSceneIndexRange(sceneHandle, 0, count, ranges);
}

// Neither the handle nor the count is checked here: callers keep out empty ranges.
void AddSceneIndexRange(int32_t sceneHandle, int32_t firstIndex, int32_t count, SceneIndexRanges& ranges)
{
    ranges.push_back(SceneIndexRange{sceneHandle, firstIndex, count});
}

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemGI), m_Systems(kMemGI), m_Probesets(kMemGI), m_SceneRanges(kMemGI), m_SystemAtlases(kMemGI),
      m_TerrainChunks(kMemGI), m_RendererIndexMap(kMemGI)
{
}

// --- Lookups ---------------------------------------------------------------------------------

const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererOfSystem(int32_t systemIndex) const
{
    if (!InRange(m_Systems, systemIndex))
        return nullptr;
    // The system's renderers form a block starting at this index; the first of them stands for the
    // system.
    const uint32_t rendererIndex = m_Systems[size_t(systemIndex)].rendererIndex;
    return InRange(m_Renderers, rendererIndex) ? &m_Renderers[rendererIndex] : nullptr;
}

// This is the stored block size, not checked against the renderer array; an unknown system counts
// 0.
uint32_t EnlightenSceneMapping::GetRendererCountOfSystem(int32_t systemIndex) const
{
    return InRange(m_Systems, systemIndex) ? m_Systems[size_t(systemIndex)].rendererSize : 0u;
}

const EnlightenRendererInformation* EnlightenSceneMapping::FindRenderer(int32_t instanceID) const
{
    // The binary search depends on the map being sorted by instance ID, as BuildRendererIndexMap
    // leaves it.
    const RendererIndexPair* found =
        std::lower_bound(m_RendererIndexMap.begin(), m_RendererIndexMap.end(), instanceID,
                         [](const RendererIndexPair& pair, int32_t id) { return pair.first < id; });
    if (found == m_RendererIndexMap.end() || found->first != instanceID)
        return nullptr;
    return InRange(m_Renderers, found->second) ? &m_Renderers[size_t(found->second)] : nullptr;
}

Hash128 EnlightenSceneMapping::GetInputSystemHashOfRenderer(int32_t instanceID) const
{
    const EnlightenRendererInformation* record = FindRenderer(instanceID);
    // A default hash answers both for a renderer that is not in the mapping and for one whose
    // system index is out of range.
    if (record == nullptr || !InRange(m_Systems, record->systemId))
        return Hash128();
    return m_Systems[size_t(record->systemId)].inputSystemHash;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    // The output is replaced, and entry i belongs to system i.
    out.resize(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& out) const
{
    out.assign(m_Probesets.begin(), m_Probesets.end());
}

// A linear scan; among systems with equal hashes the lowest index wins.
int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int32_t(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int32_t index = FindSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[size_t(index)] : nullptr;
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || !InRange(m_SystemAtlases, system->atlasIndex))
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

// A terrain record holds no instance ID of its own: it is recognised by the first renderer of its
// first system. ID 0 never matches, so a renderer reference whose ID is 0 cannot pass for a
// terrain.
bool EnlightenSceneMapping::IsTerrainOf(const EnlightenTerrainChunksInformation& terrain, int32_t instanceID) const
{
    const EnlightenRendererInformation* first = GetRendererOfSystem(terrain.firstSystemId);
    return first != nullptr && instanceID != 0 && first->renderer.GetInstanceID() == instanceID;
}

// The two counts are optional outputs and may be null. When no terrain matches, no output is
// written.
bool EnlightenSceneMapping::FindTerrainChunks(int32_t instanceID, int32_t& firstSystemId, int32_t* numChunksInX,
                                              int32_t* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (!IsTerrainOf(terrain, instanceID))
            continue;
        firstSystemId = terrain.firstSystemId;
        if (numChunksInX != nullptr)
            *numChunksInX = terrain.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(int32_t instanceID, const Hash128& inputSystemHash,
                                                       Vector4f& scaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const int32_t x = terrain.numChunksInX, y = terrain.numChunksInY;
        // IsTerrainOf also proves that firstSystemId is a valid system index, which the
        // subtraction and indexing below rely on. Counts below 1 are skipped before they are used
        // as divisors.
        if (x < 1 || y < 1 || !IsTerrainOf(terrain, instanceID))
            continue;
        // Only the chunk systems that exist are looked at.
        const int64_t chunks = std::min<int64_t>(int64_t(x) * y, int64_t(m_Systems.size()) - terrain.firstSystemId);
        for (int64_t j = 0; j < chunks; ++j)
        {
            if (m_Systems[size_t(terrain.firstSystemId + j)].inputSystemHash != inputSystemHash)
                continue;
            const float fx = float(x), fy = float(y);
            // Chunks are numbered row by row along x. With 4 by 2 chunks, j = 6 lies in column 6 %
            // 4 = 2 and row 6 / 4 = 1, giving scale (0.25, 0.5) and offset (0.5, 0.5).
            scaleOffset = Vector4f(1.0f / fx, 1.0f / fy, float(j % x) / fx, float(j / x) / fy);
            return true;
        }
    }
    return false;
}

// Only the hash of a terrain's first system matches here, whereas GetTerrainChunkScaleOffset
// accepts that of any of its chunks.
bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& numChunksInX,
                                                  int32_t& numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (!InRange(m_Systems, terrain.firstSystemId) ||
            m_Systems[size_t(terrain.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        numChunksInX = terrain.numChunksInX;
        numChunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

int32_t EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    return FindSceneIndexRange(m_SceneRanges, sceneHandle);
}

// --- Maintenance ------------------------------------------------------------------------------

void EnlightenSceneMapping::BuildRendererIndexMap()
{
    // The map stores positions in m_Renderers, so it has to be rebuilt whenever renderers are
    // added, removed or moved.
    m_RendererIndexMap.clear();
    m_RendererIndexMap.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererIndexMap.push_back(RendererIndexPair(m_Renderers[i].renderer.GetInstanceID(), int32_t(i)));
    // The stable sort keeps renderers with equal IDs in array order, and std::unique then keeps
    // the first of each run. A duplicated ID therefore resolves to its lowest renderer index.
    std::stable_sort(m_RendererIndexMap.begin(), m_RendererIndexMap.end(),
                     [](const RendererIndexPair& a, const RendererIndexPair& b) { return a.first < b.first; });
    RendererIndexPair* end =
        std::unique(m_RendererIndexMap.begin(), m_RendererIndexMap.end(),
                    [](const RendererIndexPair& a, const RendererIndexPair& b) { return a.first == b.first; });
    m_RendererIndexMap.resize(size_t(end - m_RendererIndexMap.begin()));
}

void EnlightenSceneMapping::ResetSceneRanges(int32_t sceneHandle)
{
    // Cleared here because SetSingleSceneIndexRange leaves the list alone when there are no
    // systems.
    m_SceneRanges.clear();
    SetSingleSceneIndexRange(sceneHandle, int32_t(m_Systems.size()), m_SceneRanges);
}

void EnlightenSceneMapping::AppendSceneMapping(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // A range of no systems would break the ranges' invariant that every
    // range holds one at least.
    if (other.m_Systems.empty())
        CORVA_REPORT_RETURN(, kLogModeError, "The GI scene mapping of scene %d has no systems: it is not appended",
                            sceneHandle);
    // The sizes before the insertions are both the shifts for the incoming indices and the places
    // where the new entries start, so they must be read first.
    const uint32_t r = uint32_t(m_Renderers.size());
    const int32_t s = int32_t(m_Systems.size());
    const int32_t a = int32_t(m_SystemAtlases.size());
    const size_t t = m_TerrainChunks.size();
    // The other mapping's systems become one range under this handle, whatever scene ranges it
    // held itself.
    AddSceneIndexRange(sceneHandle, s, int32_t(other.m_Systems.size()), m_SceneRanges);

    m_Renderers.insert(m_Renderers.end(), other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.insert(m_Systems.end(), other.m_Systems.begin(), other.m_Systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());

    // Only the appended entries are shifted; the existing ones keep their places. With 3 systems
    // already present, a new renderer's systemId 1 becomes 4.
    for (size_t i = r; i < m_Renderers.size(); ++i)
        ShiftStoredIndex(m_Renderers[i].systemId, s);
    for (size_t i = size_t(s); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += r;
        ShiftStoredIndex(m_Systems[i].atlasIndex, a);
    }
    for (size_t i = size_t(a); i < m_SystemAtlases.size(); ++i)
        ShiftStoredIndex(m_SystemAtlases[i].firstSystemId, s);
    for (size_t i = t; i < m_TerrainChunks.size(); ++i)
        ShiftStoredIndex(m_TerrainChunks[i].firstSystemId, s);
    BuildRendererIndexMap();
}

// Removes a scene's systems with their renderers, atlases and terrain records. The result tells
// the caller how atlas indices moved: those from the first value upwards, in the old numbering,
// change by the second. The pair (-1, 0) means there is nothing to adjust, either because the
// removal was refused or because the last range was removed. All checks come before the first
// erase, so a refusal leaves the mapping unchanged.
std::pair<int32_t, int32_t> EnlightenSceneMapping::RemoveSceneRange(int32_t rangeIndex)
{
    const std::pair<int32_t, int32_t> refused(-1, 0);
    if (!InRange(m_SceneRanges, rangeIndex))
        CORVA_REPORT_RETURN(refused, kLogModeError,
                            "Cannot remove GI scene range %d: the mapping holds %d scene ranges", rangeIndex,
                            int32_t(m_SceneRanges.size()));
    const SceneIndexRange range = m_SceneRanges[size_t(rangeIndex)];
    const int64_t first = range.firstIndex, n = range.count;
    if (first < 0 || n < 1 || first + n > int64_t(m_Systems.size()))
        CORVA_REPORT_RETURN(refused, kLogModeError,
                            "Cannot remove GI scene range %d: its systems %d (%d of them) lie outside the %d systems",
                            rangeIndex, range.firstIndex, range.count, int32_t(m_Systems.size()));

    // These references become invalid once m_Systems is erased from, so the renderer bounds are
    // read from them beforehand. The block runs from the first system's first renderer to the end
    // of the last system's, which relies on renderers being stored in system order.
    const EnlightenSystemInformation& firstSystem = m_Systems[size_t(first)];
    const EnlightenSystemInformation& lastSystem = m_Systems[size_t(first + n - 1)];
    const int64_t r0 = firstSystem.rendererIndex;
    const int64_t r1 = int64_t(lastSystem.rendererIndex) + lastSystem.rendererSize;
    // Atlas indices need not follow system order, so the block spans the smallest to the largest.
    // Systems with atlases 5, 3 and 4 give a0 = 3 and a1 = 6, hence m = 3. A negative atlas index
    // makes a0 negative and the removal is refused below.
    int64_t smallestAtlas = INT64_MAX, largestAtlas = INT64_MIN;
    for (int64_t i = first; i < first + n; ++i)
    {
        smallestAtlas = std::min<int64_t>(smallestAtlas, m_Systems[size_t(i)].atlasIndex);
        largestAtlas = std::max<int64_t>(largestAtlas, m_Systems[size_t(i)].atlasIndex);
    }
    const int64_t a0 = std::min<int64_t>(int64_t(m_SystemAtlases.size()), smallestAtlas);
    const int64_t a1 = std::max<int64_t>(0, largestAtlas) + 1;
    if (r0 > r1 || r1 > int64_t(m_Renderers.size()) || a0 < 0 || a0 > a1 || a1 > int64_t(m_SystemAtlases.size()))
        CORVA_REPORT_RETURN(refused, kLogModeError,
                            "Cannot remove GI scene range %d: its renderer block %lld-%lld or atlas block %lld-%lld "
                            "lies outside the %d renderers and %d atlases",
                            rangeIndex, static_cast<long long>(r0), static_cast<long long>(r1),
                            static_cast<long long>(a0), static_cast<long long>(a1), int32_t(m_Renderers.size()),
                            int32_t(m_SystemAtlases.size()));
    const uint32_t g = uint32_t(r1 - r0);
    const int32_t m = int32_t(a1 - a0);
    // Must be determined before the erase below shortens m_SceneRanges.
    const bool wasLast = size_t(rangeIndex) + 1 == m_SceneRanges.size();

    EraseRange(m_Renderers, size_t(r0), g);
    EraseRange(m_Systems, size_t(first), size_t(n));
    EraseRange(m_SceneRanges, size_t(rangeIndex), 1);
    EraseRange(m_SystemAtlases, size_t(a0), size_t(m));

    // After the erases, entries from the old block start onwards are those that moved down or
    // refer to what moved, so each loop starts there.
    for (size_t i = size_t(r0); i < m_Renderers.size(); ++i)
        ShiftStoredIndex(m_Renderers[i].systemId, -int32_t(n));
    for (size_t i = size_t(first); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= g;
        ShiftStoredIndex(m_Systems[i].atlasIndex, -m);
    }
    // Ranges later in the list must also lie later in m_Systems, which appending at the end of
    // both maintains.
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].firstIndex -= int32_t(n);
    for (size_t i = size_t(a0); i < m_SystemAtlases.size(); ++i)
        ShiftStoredIndex(m_SystemAtlases[i].firstSystemId, -int32_t(n));
    // Terrain records have no block of their own, so each one is tested. Removing systems 3 and 4
    // drops a terrain starting at 4, moves one starting at 6 to 4 and leaves one starting at 1.
    for (size_t i = 0; i < m_TerrainChunks.size();)
    {
        const int64_t system = m_TerrainChunks[i].firstSystemId;
        if (system >= first && system < first + n)
        {
            EraseRange(m_TerrainChunks, i, 1);
            // The next record has moved into position i, so i is not advanced.
            continue;
        }
        if (system >= first + n)
            m_TerrainChunks[i].firstSystemId -= int32_t(n);
        ++i;
    }
    BuildRendererIndexMap();
    // With a0 = 3 and a1 = 6 the caller gets (6, -3): what was atlas 7 is now atlas 4.
    return wasLast ? refused : std::pair<int32_t, int32_t>(int32_t(a1), -m);
}

// --- Renderers --------------------------------------------------------------------------------

void CollectNonPersistentRenderers(dynamic_array<Renderer*>& out)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(Renderer::GetTypeStatic(), found, false);
    out.reserve(out.size() + found.size());
    for (Object* object : found)
        if (!object->IsPersistent())
            out.push_back(static_cast<Renderer*>(object));
}

Vector4f CalculateDynamicLightmapScaleOffset(const BaseRenderer* renderer, const EnlightenRendererInformation& record)
{
    const Vector4f& st = record.dynamicLightmapSTInSystem;
    if (renderer == nullptr || renderer->GetStaticBatchMeshID() == 0)
        return st;
    const Vector4f& r = renderer->GetRealtimeLightmapTilingOffset();
    // A tiling without scale has no inverse.
    if (r.x == 0.0f || r.y == 0.0f)
        return st;
    return Vector4f(st.x / r.x, st.y / r.y, st.z - (r.z / r.x) * st.x, st.w - (r.w / r.y) * st.y);
}
