/*
 * The C functions at the end forward each call to one lazily created plugin, which checks the
 * number and passes the signal to the matching generator. The first signal creates the plugin, or
 * a support query that succeeds before it. The mutex covers only creating and finding the
 * instance, not the signals played on it.
 */
#include "Platform/Haptics/TapticPlugin.h"

#include "Classes/Corva/PlatformClasses.h"
#include "Classes/Corva/ShellClassRegistry.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <mutex>

namespace
{
std::mutex s_SharedMutex;
std::unique_ptr<CorvaTapticPlugin> s_Shared;
} // namespace

CorvaTapticPlugin& CorvaTapticPlugin::Shared()
{
    std::lock_guard<std::mutex> lock(s_SharedMutex);
    if (s_Shared == nullptr)
        s_Shared = std::make_unique<CorvaTapticPlugin>();
    return *s_Shared;
}

CorvaTapticPlugin* CorvaTapticPlugin::Existing()
{
    std::lock_guard<std::mutex> lock(s_SharedMutex);
    return s_Shared.get();
}

bool CorvaTapticPlugin::IsSupport()
{
    if (shell::ShellClassFromName(shell::kNotificationFeedbackGeneratorClassName) == nullptr)
        return false;
    // Creating the instance here prepares the generators during the query, ahead of the first
    // signal.
    Shared();
    return true;
}

CorvaTapticPlugin::CorvaTapticPlugin()
    : m_NotificationGenerator(std::make_shared<haptics::NotificationFeedbackGenerator>()),
      m_SelectionGenerator(std::make_shared<haptics::SelectionFeedbackGenerator>())
{
    m_NotificationGenerator->Prepare();
    m_SelectionGenerator->Prepare();
    // Impact uses the style as an index into this list, so the generators must be appended in
    // style order, 0 to 2.
    for (int32_t style : {haptics::kImpactLight, haptics::kImpactMedium, haptics::kImpactHeavy})
    {
        m_ImpactGenerators.push_back(std::make_shared<haptics::ImpactFeedbackGenerator>(style));
        m_ImpactGenerators.back()->Prepare();
    }
}

void CorvaTapticPlugin::Notification(int32_t type)
{
    if (type < haptics::kNotificationSuccess || type > haptics::kNotificationError)
        CORVA_REPORT_RETURN(, kLogModeWarning, "Taptic notification type %d is not 0, 1 or 2; ignored", type);
    // The setter can store null, and a valid type then does nothing, without a warning.
    if (m_NotificationGenerator != nullptr)
        m_NotificationGenerator->NotificationOccurred(type);
}

void CorvaTapticPlugin::Selection()
{
    if (m_SelectionGenerator != nullptr)
        m_SelectionGenerator->SelectionChanged();
}

void CorvaTapticPlugin::Impact(int32_t style)
{
    // The bound is the current list's size rather than three, because SetImpactGenerators can
    // install a list of another length or with null entries.
    if (style < 0 || size_t(style) >= m_ImpactGenerators.size() || m_ImpactGenerators[size_t(style)] == nullptr)
        CORVA_REPORT_RETURN(, kLogModeWarning, "Taptic impact style %d has no impact generator; ignored", style);
    m_ImpactGenerators[size_t(style)]->ImpactOccurred();
}

void TapticNotification(int32_t type)
{
    CorvaTapticPlugin::Shared().Notification(type);
}

void TapticSelection()
{
    CorvaTapticPlugin::Shared().Selection();
}

void TapticImpact(int32_t style)
{
    CorvaTapticPlugin::Shared().Impact(style);
}

bool TapticIsSupport()
{
    return CorvaTapticPlugin::IsSupport();
}
