/*
 * Sorts zone rectangles into square cells so that a position can be matched against the few
 * entries of one cell. Add turns a rectangle into a range of columns and rows, packs each pair
 * into a key and appends the entry to that cell's list, which GetCell later returns. Rays compute
 * their cell with a slightly different formula, so the range covers the results of both formulas.
 */
#include "Game/Scripts/Echo/ZoneGrid.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Game
{
constinit Nakri::ClassInfo ZoneGrid::s_Class{Nakri::DescribeClass<ZoneGrid>("", "ZoneGrid")};

namespace
{
// The cells of a coordinate range under both index forms: a point of the
// range lands in one of them whichever form looks it up.
void CellSpan(float low, float high, uint32_t* first, uint32_t* last)
{
    // Near a border the two forms can disagree: -0.03 gives 32766 by IndexOf but 32767 by
    // RayIndexOf. Taking the smaller low and the larger high index lists the entry in both cells.
    // Negative ray indices become 0 before the cast, which would otherwise turn them into huge
    // numbers.
    const uint32_t rayLow = uint32_t(std::max(ZoneGrid::RayIndexOf(low), 0));
    const uint32_t rayHigh = uint32_t(std::max(ZoneGrid::RayIndexOf(high), 0));
    *first = std::min(ZoneGrid::IndexOf(low), rayLow);
    *last = std::max(ZoneGrid::IndexOf(high), rayHigh);
}
} // namespace

ZoneGrid* ZoneGrid::New()
{
    auto* grid = static_cast<ZoneGrid*>(s_Class.New());
    if (grid == nullptr)
        Nakri::Raise(nullptr);
    grid->Construct();
    return grid;
}

void ZoneGrid::Construct()
{
    // AddToCell and GetCell use the map unchecked, so this must run before either. Running it
    // again drops all entries.
    cells = CellMap::New();
}

uint32_t ZoneGrid::IndexOf(float v)
{
    const float index = v / kCellSize + kIndexOffset;
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(index > 0.0f))
        return 0;
    // Past the 32-bit range the conversion is undefined in C++; no level
    // reaches there.
    return index < 4294967296.0f ? uint32_t(index) : UINT32_MAX;
}

int32_t ZoneGrid::RayIndexOf(float v)
{
    const float index = (v + kRayOffset) / kCellSize;
    // Tested first because clamp lets NaN through, and converting it to an integer is undefined.
    if (std::isnan(index))
        return 0;
    // The upper bound is the largest float below 2^31; INT32_MAX itself would round up to 2^31 and
    // no longer fit.
    return int32_t(std::clamp(index, -2147483648.0f, 2147483520.0f));
}

void ZoneGrid::Add(SoundZoneEntry* entry)
{
    if (entry == nullptr)
        Nakri::RaiseNullReferenceException();
    const CorvaEngine::Rect& rect = entry->rect;
    const float xMin = rect.get_xMin();
    const float yMin = rect.get_yMin();
    const float xMax = rect.get_xMax();
    const float yMax = rect.get_yMax();
    uint32_t i0, i1, j0, j1;
    CellSpan(xMin, xMax, &i0, &i1);
    CellSpan(yMin, yMax, &j0, &j1);
    const int64_t columns = int64_t(i1) - int64_t(i0) + 1;
    const int64_t rows = int64_t(j1) - int64_t(j0) + 1;
    // 256 by 256 cells is exactly the limit and still accepted. The refusal comes before the first
    // cell is touched, so an entry is never left half entered.
    if (!std::isfinite(xMin) || !std::isfinite(yMin) || !std::isfinite(xMax) || !std::isfinite(yMax) ||
        columns * rows > kMaxCellsPerEntry)
    {
        const std::string message = "ZoneGrid: a zone rectangle of (" + std::to_string(rect.x) + ", " +
                                    std::to_string(rect.y) + ", " + std::to_string(rect.width) + ", " +
                                    std::to_string(rect.height) + ") spans too many cells and is not entered";
        CorvaEngine::Debug::LogError(System::String::New(message.c_str()));
        return;
    }
    // Both ends are inclusive: x from 0 to 60 covers columns 32767 to 32769. The counters are 64
    // bits wide because a 32-bit one could not pass a last index of UINT32_MAX, and the loop would
    // not end.
    for (int64_t i = i0; i <= int64_t(i1); ++i)
        for (int64_t j = j0; j <= int64_t(j1); ++j)
            AddToCell(Key(uint32_t(i), uint32_t(j)), entry);
}

// Creates the cell's list on its first entry. Duplicates are not checked, so adding an entry twice
// lists it twice.
void ZoneGrid::AddToCell(uint32_t key, SoundZoneEntry* entry)
{
    EntryList* list = nullptr;
    if (!cells->TryGetValue(key, &list))
    {
        list = EntryList::New();
        cells->Add(key, list);
    }
    list->Add(entry);
}

ZoneGrid::EntryList* ZoneGrid::GetCell(uint32_t key)
{
    EntryList* list = nullptr;
    // A miss leaves the map as it is; looking up an empty cell does not create one.
    cells->TryGetValue(key, &list);
    return list;
}

void ZoneGrid::Register(Nakri::ImageBuilder& image)
{
    image.Class<ZoneGrid>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("cells", &ZoneGrid::cells, Nakri::kFieldPrivate)
        .Constructor<&ZoneGrid::Construct>()
        .Method<&ZoneGrid::Add>("Add")
        .Method<&ZoneGrid::AddToCell>("AddToCell")
        .Method<&ZoneGrid::GetCell>("GetCell")
        .Method<&ZoneGrid::KeyOf>("KeyOf")
        .Method<&ZoneGrid::Key>("Key");
}
} // namespace Game
