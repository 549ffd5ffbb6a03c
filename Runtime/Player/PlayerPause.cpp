/*
 * Records one pause state for the whole player and passes each change on, first to audio, the
 * director runtime and the time manager, then to the registered callbacks. A change flows through
 * SetPlayerPause, which drops repeats and does nothing before the build settings exist. Focus
 * changes and low-memory warnings are forwarded without touching that state.
 */
#include "Runtime/Player/PlayerPause.h"

#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Time/TimeManager.h"

namespace
{
int32_t s_PauseState = kPlayerRunning;
} // namespace

void SetPlayerPause(int32_t state, bool sendNotifications)
{
    // With state 2 recorded, a request for 1 ends here, so only 0 leaves an inactive pause; going
    // from 1 to 2 passes through.
    if (state == s_PauseState || (state == kPlayerPaused && s_PauseState == kPlayerPausedInactive))
        return;
    // Returning before the state is recorded means the same request can still take effect once the
    // settings are there.
    if (GetBuildSettingsPtr() == nullptr)
        return;
    // Audio, director and time know only paused or not, so 1 and 2 look alike to them.
    const bool paused = state != kPlayerRunning;
    if (IAudio* audio = GetIAudio())
        audio->SetPlayerPaused(paused);
    if (DirectorRuntime* director = GetDirectorRuntime())
        director->OnPlayerPauseChanged(paused);
    if (TimeManager* time = GetTimeManager())
        time->NotifyPauseChanged(paused);
    // Recorded before the callbacks run, so a callback that asks GetPlayerPause gets the new
    // state.
    s_PauseState = state;
    // The argument is true for 2 and false for 0; a change to 1 reaches the three subsystems above
    // but no callback.
    if (sendNotifications && (state == kPlayerRunning || state == kPlayerPausedInactive))
        EngineCallbacks::Get().playerPauseChanged.Invoke(state == kPlayerPausedInactive);
}

int32_t GetPlayerPause()
{
    return s_PauseState;
}

void PlayerSetApplicationFocus(bool focused)
{
    if (GetBuildSettingsPtr() == nullptr)
        return;
    MessageData data;
    data.SetData(focused, &TypeRecords::Bool);
    SendMessageToEveryGameObject(kOnApplicationFocus, data);
}

void PlayerLowMemory()
{
    // Native listeners run first and need no scripts; the managed call follows only when the
    // script manager exists.
    EngineCallbacks::Get().didReceiveLowMemory.Invoke();
    if (HasScriptManager())
        InvokePlayerManagedMethod(PlayerManagedMethod::kCallLowMemory);
}
