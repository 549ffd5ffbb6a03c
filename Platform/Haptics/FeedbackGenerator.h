#pragma once

// The platform's feedback generators over game-controller rumble (SDL2):
// each signal plays a short pattern of pulses on the most recently used
// controller, later pulses on the main run loop. Without a controller every
// signal does nothing. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace haptics
{
// One pulse of a pattern: both motors at the strength for the time, from
// its start (seconds after the signal).
struct RumblePulse
{
    double start;
    float strength;
    uint32_t milliseconds;
};

class FeedbackGenerator
{
public:
    virtual ~FeedbackGenerator() = default;
    // Finds the controller ahead of the first signal.
    void Prepare();

protected:
    static void Play(const std::vector<RumblePulse>& pattern);
};

enum ImpactFeedbackStyle : int32_t
{
    kImpactLight = 0,
    kImpactMedium = 1,
    kImpactHeavy = 2,
};

class ImpactFeedbackGenerator : public FeedbackGenerator
{
public:
    explicit ImpactFeedbackGenerator(int32_t style) : m_Style(style) {}
    int32_t Style() const { return m_Style; }
    void ImpactOccurred();

private:
    int32_t m_Style;
};

class SelectionFeedbackGenerator : public FeedbackGenerator
{
public:
    void SelectionChanged();
};

enum NotificationFeedbackType : int32_t
{
    kNotificationSuccess = 0,
    kNotificationWarning = 1,
    kNotificationError = 2,
};

class NotificationFeedbackGenerator : public FeedbackGenerator
{
public:
    void NotificationOccurred(int32_t type);
};

// The patterns: an impact is one pulse of its style's strength (light 0.25,
// medium 0.5, heavy 1) for 30 ms, a selection one of 0.15 for 15 ms, and a
// notification one, two or three short pulses for success, warning and
// error. Styles and types outside 0 to 2 have none.
std::vector<RumblePulse> ImpactPattern(int32_t style);
std::vector<RumblePulse> SelectionPattern();
std::vector<RumblePulse> NotificationPattern(int32_t type);
} // namespace haptics
