#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <map>
#include <utility>

// What the input side reads and writes of a display's immediate-mode GUI
// state; the GUI module keeps one per display.
struct GUIState
{
    // Control name -> (control ID, the naming caller's context value or -1).
    typedef std::map<core::string, std::pair<int32_t, int32_t>, std::less<core::string>,
                     stl_allocator<std::pair<const core::string, std::pair<int32_t, int32_t>>, kMemInput>>
        NamedControlMap;

    bool enabled = true;
    // Every event reaches the GUI, whatever its type.
    bool passAll = false;
    // 0 when no control is hot.
    int32_t hotControl = 0;
    int32_t keyboardControl = 0;
    // Empty (and without storage) until a control is first named.
    NamedControlMap namedControls;
};

// One GUI state per display.
constexpr int32_t kGUIDisplayCount = 8;

// The GUI state of a display 0 to 7. Any other index is reported and gives
// display 0's state, the one that serves when no display is current. Main
// thread only.
GUIState& GetGUIState(int32_t displayIndex);

// The GUI module's skip flag: while set, no script GUI code is dispatched.
bool GetIMGUISkipFlag();
void SetIMGUISkipFlag(bool skip);
