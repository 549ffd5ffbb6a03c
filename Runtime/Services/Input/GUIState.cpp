#include "Runtime/Services/Input/GUIState.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
GUIState s_GUIStates[kGUIDisplayCount];

// The named-control maps hold labelled memory: they give it back before the
// memory manager goes, and the states start afresh.
void ResetGUIStates(void*)
{
    for (GUIState& state : s_GUIStates)
        state = GUIState();
}

RegisterRuntimeInitializeAndCleanup s_GUIStatesRegistration(nullptr, &ResetGUIStates);
} // namespace

GUIState& GetGUIState(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
    {
        LogReportFormat(kLogModeError, 0, "GetGUIState: display index %d is out of range (0 to %d); display 0 used",
                        displayIndex, kGUIDisplayCount - 1);
        return s_GUIStates[0];
    }
    return s_GUIStates[displayIndex];
}
