#include "Runtime/Player/PlayerSettings.h"

#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

CORVA_IMPLEMENT_OBJECT_CLASS(PlayerSettings);

PlayerSettings::PlayerSettings(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_ActiveColorSpace(0), m_StackTraceTypes(kMemDynamicArray)
{
    Reset();
}

PlayerSettings::~PlayerSettings() {}

void PlayerSettings::Reset()
{
    Super::Reset();
    m_ActiveColorSpace = 0;
    m_StackTraceTypes.resize(kStackTraceLogTypeCount, kStackTraceLogScriptOnly);
}

void PlayerSettings::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Read after the command line, so these settings win. Data with another
    // count sets the entries it has, and a value that names no setting
    // leaves its entry alone.
    const size_t count = std::min<size_t>(m_StackTraceTypes.size(), kStackTraceLogTypeCount);
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t value = m_StackTraceTypes[i];
        if (value < kStackTraceLogNone || value > kStackTraceLogFull)
        {
            LogReportFormat(kLogModeError, GetInstanceID(), "Invalid stack trace log type %d for log type %d", value,
                            static_cast<int32_t>(i));
            continue;
        }
        SetStackTraceLogType(static_cast<int>(i), static_cast<StackTraceLogType>(value));
    }
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

PlayerSettings* GetPlayerSettings()
{
    GameManager* manager = GetGameManager(kManagerPlayerSettings);
    return manager != nullptr && manager->Is<PlayerSettings>() ? static_cast<PlayerSettings*>(manager) : nullptr;
}

int32_t GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->GetActiveColorSpace() : -1;
}
