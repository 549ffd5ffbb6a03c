/*
 * Feeds lists of screen handles to the display list and reads the entries back to see where each
 * screen lands. CorvaUpdateDisplayList matches the handles against the entries, and
 * CorvaGetDisplayEntry hands out an entry by index, having its screen prepared on the first
 * request after a change. The list is reached through free functions and outlives a test, so the
 * tests that fill it start with DelegateToChild and return at once when it answers true.
 */
#include "Runtime/Platform/iOS/DisplayManager.h"

#include "Runtime/Platform/iOS/ApplicationNotices.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/TestSupport/RecordingEngineSeams.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using testing_child::DelegateToChild;
typedef std::vector<std::string> Calls;

// Screen handles are the shell's; any distinct addresses do.
char g_Screens[12];
// Only the address matters, the byte behind it is not read. The index must stay below 12, the size
// of g_Screens.
void* Screen(int i)
{
    return &g_Screens[i];
}

// The screens of the entries in order, null for a cleared one.
std::vector<void*> Listed()
{
    // The count covers cleared entries too, so a gap keeps its place in the result. Each read is
    // also a request that may prepare the entry, so this does not suit a test that counts
    // preparations.
    std::vector<void*> screens;
    for (int32_t i = 0; i < CorvaGetDisplayEntryCount(); ++i)
    {
        CorvaDisplayEntry* entry = CorvaGetDisplayEntry(i);
        screens.push_back(entry != nullptr ? entry->screen : nullptr);
    }
    return screens;
}

void Update(std::initializer_list<void*> screens)
{
    const std::vector<void*> list(screens);
    CorvaUpdateDisplayList(list.data(), static_cast<int32_t>(list.size()));
}

TEST(DisplayList, EntriesAreEightyEightBytesWithTheSizeAtTwentyFour)
{
    EXPECT_EQ(88u, sizeof(CorvaDisplayEntry));
    EXPECT_EQ(0u, offsetof(CorvaDisplayEntry, screen));
    EXPECT_EQ(24u, offsetof(CorvaDisplayEntry, renderingWidth));
    EXPECT_EQ(28u, offsetof(CorvaDisplayEntry, renderingHeight));
    EXPECT_EQ(8, kMaxDisplayEntries);
}

TEST(DisplayList, GoneScreensAreClearedAndNewOnesFillTheFirstEmptyEntry)
{
    if (DelegateToChild({}))
        return;
    ScopedRecordingEngineSeams seams;
    EXPECT_EQ(nullptr, CorvaGetDisplayEntry(0)) << "empty at first";
    // The answer is dropped on purpose: a change noted earlier could otherwise satisfy the check
    // that follows the update.
    TakeDisplayListChanged();
    Update({Screen(0), Screen(1), Screen(2)});
    EXPECT_TRUE(TakeDisplayListChanged());
    EXPECT_EQ((std::vector<void*>{Screen(0), Screen(1), Screen(2)}), Listed());

    // Screen 1 went: its entry is cleared, wholly, and the others keep theirs.
    Update({Screen(0), Screen(2)});
    EXPECT_EQ((std::vector<void*>{Screen(0), nullptr, Screen(2)}), Listed());
    // The count reaches to the last entry in use, gaps included: two screens are left, but one of
    // them sits at entry 2.
    EXPECT_EQ(3, CorvaGetDisplayEntryCount());
    EXPECT_EQ(nullptr, CorvaGetDisplayEntry(1));
    // A new screen takes the cleared entry, the next one the end.
    Update({Screen(2), Screen(3), Screen(0), Screen(4)});
    // The order of the new list does not move known screens: 2 and 0 stay at entries 2 and 0, 3
    // takes the gap at 1 and 4 goes to the end at 3.
    EXPECT_EQ((std::vector<void*>{Screen(0), Screen(3), Screen(2), Screen(4)}), Listed());
    // A screen given twice is listed once; a null handle is no screen.
    Update({Screen(0), Screen(0), nullptr, Screen(3), Screen(2), Screen(4)});
    EXPECT_EQ((std::vector<void*>{Screen(0), Screen(3), Screen(2), Screen(4)}), Listed());
}

TEST(DisplayList, ScreensPastTheEighthAreDropped)
{
    if (DelegateToChild({}))
        return;
    ScopedRecordingEngineSeams seams;
    Update(
        {Screen(0), Screen(1), Screen(2), Screen(3), Screen(4), Screen(5), Screen(6), Screen(7), Screen(8), Screen(9)});
    ASSERT_EQ(8, CorvaGetDisplayEntryCount());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Screen(i), CorvaGetDisplayEntry(i)->screen) << i;
    EXPECT_EQ(nullptr, CorvaGetDisplayEntry(8));
    // Once a place is free the next new screen gets it.
    Update({Screen(0), Screen(1), Screen(2), Screen(3), Screen(4), Screen(6), Screen(7), Screen(9)});
    // Screen 5 is not in the new list, so entry 5 is the one that came free.
    EXPECT_EQ(Screen(9), CorvaGetDisplayEntry(5)->screen);
}

TEST(DisplayList, AnEntryIsPreparedOnItsFirstRequestAfterAChange)
{
    if (DelegateToChild({}))
        return;
    ScopedRecordingEngineSeams seams;
    EngineSeamRecord& record = GetEngineSeamRecord();
    record.preparedWidth = 1920;
    record.preparedHeight = 1080;
    Update({Screen(0), Screen(1)});
    CorvaDisplayEntry* entry = CorvaGetDisplayEntry(1);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(1920, entry->renderingWidth);
    EXPECT_EQ(1080, entry->renderingHeight);
    int32_t width = 0;
    int32_t height = 0;
    // Read by raw offset and not through the fields, as code that knows just the layout would.
    std::memcpy(&width, reinterpret_cast<const uint8_t*>(entry) + 24, 4);
    std::memcpy(&height, reinterpret_cast<const uint8_t*>(entry) + 28, 4);
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
    // Every byte but the handle and the size is zero.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(entry);
    // The handle fills bytes 0 to 7 and the two sizes fill bytes 24 to 31, so both ranges are left
    // out.
    for (size_t i = 8; i < sizeof(CorvaDisplayEntry); ++i)
    {
        if (i < 24 || i >= 32)
        {
            EXPECT_EQ(0, bytes[i]) << "byte " << i;
        }
    }
    CorvaGetDisplayEntry(1);
    EXPECT_EQ((Calls{"prepareScreenForRendering"}), record.calls) << "prepared once";

    // Invalidating prepares that entry again, an update every entry.
    CorvaInvalidateDisplay(Screen(1));
    CorvaInvalidateDisplay(Screen(7));
    CorvaGetDisplayEntry(1);
    CorvaGetDisplayEntry(0);
    CorvaGetDisplayEntry(0);
    // One call from before, one for the invalidated entry 1 and one for entry 0, which had not
    // been requested yet. Screen 7 is not listed and adds none, nor does the second request for
    // entry 0.
    EXPECT_EQ(3u, record.calls.size());
    Update({Screen(0), Screen(1)});
    CorvaGetDisplayEntry(0);
    CorvaGetDisplayEntry(1);
    // The same two screens were given again, yet both are prepared anew: 3 + 2 = 5.
    EXPECT_EQ(5u, record.calls.size());
}

TEST(DisplayList, ABadIndexGivesNull)
{
    if (DelegateToChild({}))
        return;
    Update({Screen(0)});
    // With one screen listed, 1 is the first index past the end and 8 the first past the capacity.
    for (int32_t index : {-1, 1, 8, 1000})
        EXPECT_EQ(nullptr, CorvaGetDisplayEntry(index)) << index;
    EXPECT_NE(nullptr, CorvaGetDisplayEntry(0));
    // A null list empties the entries.
    CorvaUpdateDisplayList(nullptr, 3);
    EXPECT_EQ(nullptr, CorvaGetDisplayEntry(0));
}

TEST(DisplayList, OnlyTheMainDisplayIsRendered)
{
    // Shifted by one so that display -1 has a place: rendered[0] answers for -1 and rendered[1]
    // for display 0, the one that is true.
    const bool rendered[] = {false, true, false, false, false};
    for (int32_t display = -1; display <= 3; ++display)
        EXPECT_EQ(rendered[display + 1], CorvaShouldRenderDisplay(display)) << display;
}
} // namespace
