#pragma once

#include <cstdint>

// The shell's displays as the engine's rendering sees them: the display
// manager's count of connections (1 before the manager exists).
int32_t GetDisplayCount();
bool IsDisplayActive(int32_t display);

// Called with 1 right before the frame is presented and with 0 right after.
typedef void (*PresentationHook)(int32_t presenting);
// Null (the default) means there is nothing to tell.
void SetPresentationHook(PresentationHook hook);
void CallPresentationHook(int32_t presenting);

// The engine's list of the shell's screens: one entry of 88 bytes per
// screen, the screen's handle first and its rendering size at bytes 24 and
// 28 (filled when the entry is first asked for); all else zero.
constexpr int32_t kMaxDisplayEntries = 8;
struct CorvaDisplayEntry
{
    void* screen;
    uint8_t reserved[16];
    int32_t renderingWidth;
    int32_t renderingHeight;
    uint8_t tail[56];
};
static_assert(sizeof(CorvaDisplayEntry) == 88);

// The shell's screens now: entries of screens that went are cleared, new
// screens take the first empty entry (or the next one while fewer than 8
// are in use; the rest are dropped), and every entry is to be prepared
// again. The change reaches the scripts with the next frame's notices; the
// list of handles reaches them now.
void CorvaUpdateDisplayList(void* const* screens, int32_t count);
// The screen's entry is prepared again when next asked for.
void CorvaInvalidateDisplay(void* screen);
// The entry at the index, prepared on the first request after a change;
// null for an index outside the list or an empty entry.
CorvaDisplayEntry* CorvaGetDisplayEntry(int32_t index);
// Entries in use, the cleared ones among them included.
int32_t CorvaGetDisplayEntryCount();
// Only the main display (0) is rendered by the frame; the others are only
// prepared.
bool CorvaShouldRenderDisplay(int32_t displayIndex);
