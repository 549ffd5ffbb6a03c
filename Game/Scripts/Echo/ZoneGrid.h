#pragma once

#include "Game/Scripts/Echo/SoundZone.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// The level's sound zones by 30-unit cell: every entry is listed in each
// cell its rectangle touches, so that a ray looks up one cell instead of
// testing every zone. Filled while a level is built, read afterwards.
class ZoneGrid : public System::Object
{
    NAKRI_CLASS(ZoneGrid, System::Object)

public:
    using EntryList = System::Collections::Generic::List<SoundZoneEntry*>;
    using CellMap = System::Collections::Generic::Dictionary<uint32_t, EntryList*>;

    static constexpr float kCellSize = 30.0f;
    // Centres the cell indices on the origin.
    static constexpr float kIndexOffset = 32767.0f;
    // The same offset in world units, as the rays add it.
    static constexpr float kRayOffset = 983010.0f;
    // An entry touching more cells is refused: no level zone comes near,
    // and a corrupt rectangle must not fill memory.
    static constexpr int64_t kMaxCellsPerEntry = 65536;

    static ZoneGrid* New();
    // The managed constructor: an empty grid.
    void Construct();

    // Enters the entry into every cell its rectangle touches. A null entry
    // raises NullReferenceException; a rectangle that is not finite or that
    // spans more than kMaxCellsPerEntry cells is refused with an error.
    void Add(SoundZoneEntry* entry);
    void AddToCell(uint32_t key, SoundZoneEntry* entry);
    // Null when the cell holds no entry.
    EntryList* GetCell(uint32_t key);

    // The cell index of a coordinate: v / 30 + 32767 in single precision,
    // truncated towards zero; values below 0 (and NaN) give 0.
    static uint32_t IndexOf(float v);
    static uint32_t KeyOf(float x, float y) { return Key(IndexOf(x), IndexOf(y)); }
    // i, and j shifted left by 16; i is not masked.
    static uint32_t Key(uint32_t i, uint32_t j) { return i | (j << 16); }

    // The rays' own form of a cell index: int ((v + 983010) / 30) in single
    // precision. The two forms round differently within about 1/16 unit of
    // a cell border, which Add allows for.
    static int32_t RayIndexOf(float v);
    // The rays' key: the two indices as Key combines them, as a signed
    // 32-bit number.
    static int32_t RayKeyOf(float x, float y)
    {
        return int32_t(uint32_t(RayIndexOf(x)) | (uint32_t(RayIndexOf(y)) << 16));
    }

    static void Register(Nakri::ImageBuilder& image);

    CellMap* cells = nullptr;
};
} // namespace Game
