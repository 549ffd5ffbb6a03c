#pragma once

// The haptic feedback plugin the game's scripts call: one shared instance
// holding a notification, a selection and three impact generators (light,
// medium, heavy), each prepared once at creation. Main thread.

#include "Platform/Haptics/FeedbackGenerator.h"

#include <cstdint>
#include <memory>
#include <vector>

class CorvaTapticPlugin
{
public:
    // Created on first use, under a lock; lives until the process ends.
    static CorvaTapticPlugin& Shared();
    // The shared instance when it was created, else null.
    static CorvaTapticPlugin* Existing();
    // False without the notification feedback generator class; otherwise
    // creates the shared instance.
    static bool IsSupport();

    CorvaTapticPlugin();

    // Types 0 success, 1 warning, 2 error; any other is ignored with a warning.
    void Notification(int32_t type);
    void Selection();
    // Styles index the impact generators; one outside them is ignored with a
    // warning.
    void Impact(int32_t style);

    const std::shared_ptr<haptics::NotificationFeedbackGenerator>& GetNotificationGenerator() const
    {
        return m_NotificationGenerator;
    }
    void SetNotificationGenerator(std::shared_ptr<haptics::NotificationFeedbackGenerator> generator)
    {
        m_NotificationGenerator = std::move(generator);
    }
    const std::shared_ptr<haptics::SelectionFeedbackGenerator>& GetSelectionGenerator() const
    {
        return m_SelectionGenerator;
    }
    void SetSelectionGenerator(std::shared_ptr<haptics::SelectionFeedbackGenerator> generator)
    {
        m_SelectionGenerator = std::move(generator);
    }
    const std::vector<std::shared_ptr<haptics::ImpactFeedbackGenerator>>& GetImpactGenerators() const
    {
        return m_ImpactGenerators;
    }
    void SetImpactGenerators(std::vector<std::shared_ptr<haptics::ImpactFeedbackGenerator>> generators)
    {
        m_ImpactGenerators = std::move(generators);
    }

private:
    std::shared_ptr<haptics::NotificationFeedbackGenerator> m_NotificationGenerator;
    std::shared_ptr<haptics::SelectionFeedbackGenerator> m_SelectionGenerator;
    std::vector<std::shared_ptr<haptics::ImpactFeedbackGenerator>> m_ImpactGenerators;
};

extern "C"
{
    void TapticNotification(int32_t type);
    void TapticSelection();
    void TapticImpact(int32_t style);
    bool TapticIsSupport();
}
