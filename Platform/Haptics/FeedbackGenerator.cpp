/*
 * Turns each feedback signal into a list of timed rumble pulses and plays it. The pattern
 * functions hold the strengths and timings, and the generators only hand their pattern to the
 * shared Play. Play picks the controller once per signal, runs pulses that are due at once inside
 * the call and leaves later ones to the main run loop, so a signal can return before its pattern
 * has ended.
 */
#include "Platform/Haptics/FeedbackGenerator.h"

#include "Platform/UIKit/GameController.h"
#include "Platform/UIKit/RunLoop.h"

#include <memory>

namespace haptics
{
namespace
{
constexpr uint32_t kImpactMilliseconds = 30;
constexpr float kImpactStrengths[] = {0.25f, 0.5f, 1.0f};
constexpr float kSelectionStrength = 0.15f;
constexpr uint32_t kSelectionMilliseconds = 15;
constexpr float kNotificationStrength = 0.5f;
constexpr uint32_t kNotificationMilliseconds = 30;
// From one notification pulse's start to the next one's.
constexpr double kNotificationPulseSpacing = 0.08;

// ImpactPattern indexes kImpactStrengths after this test, so the upper bound must stay the last
// index of that table.
bool IsKnownKind(int32_t value)
{
    return value >= 0 && value <= 2;
}

void PlayPulse(const std::weak_ptr<uikit::GameController>& weak, const RumblePulse& pulse, bool stopFirst)
{
    const std::shared_ptr<uikit::GameController> controller = weak.lock();
    if (controller == nullptr)
        return;
    // The motors may still run on from the pulse before; a new pulse of the
    // same strength would only lengthen it.
    if (stopFirst)
        controller->Rumble(0.0f, 0);
    controller->Rumble(pulse.strength, pulse.milliseconds);
}
} // namespace

void FeedbackGenerator::Prepare()
{
    uikit::GameController::MostRecentlyUsed();
}

void FeedbackGenerator::Play(const std::vector<RumblePulse>& pattern)
{
    if (pattern.empty())
        return;
    // Held weakly, so a waiting pulse does not keep the controller alive. PlayPulse locks it when
    // the pulse is due and drops the pulse if the controller is gone.
    const std::weak_ptr<uikit::GameController> controller = uikit::GameController::MostRecentlyUsed();
    if (controller.expired())
        return;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        // Copied because a delayed pulse runs after the caller's pattern is destroyed.
        const RumblePulse pulse = pattern[i];
        const bool stopFirst = i != 0;
        if (pulse.start <= 0.0)
            PlayPulse(controller, pulse, stopFirst);
        else
            uikit::RunLoop::Main().Perform([controller, pulse, stopFirst] { PlayPulse(controller, pulse, stopFirst); },
                                           pulse.start);
    }
}

void ImpactFeedbackGenerator::ImpactOccurred()
{
    Play(ImpactPattern(m_Style));
}

void SelectionFeedbackGenerator::SelectionChanged()
{
    Play(SelectionPattern());
}

void NotificationFeedbackGenerator::NotificationOccurred(int32_t type)
{
    Play(NotificationPattern(type));
}

std::vector<RumblePulse> ImpactPattern(int32_t style)
{
    if (!IsKnownKind(style))
        return {};
    return {RumblePulse{0.0, kImpactStrengths[style], kImpactMilliseconds}};
}

std::vector<RumblePulse> SelectionPattern()
{
    return {RumblePulse{0.0, kSelectionStrength, kSelectionMilliseconds}};
}

std::vector<RumblePulse> NotificationPattern(int32_t type)
{
    if (!IsKnownKind(type))
        return {};
    std::vector<RumblePulse> pattern;
    // Type 2 gives starts of 0, 0.08 and 0.16 seconds; with 30 ms pulses that leaves 50 ms of rest
    // between them.
    for (int32_t pulse = 0; pulse <= type; ++pulse)
        pattern.push_back(
            RumblePulse{pulse * kNotificationPulseSpacing, kNotificationStrength, kNotificationMilliseconds});
    return pattern;
}
} // namespace haptics
