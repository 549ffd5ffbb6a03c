/*
 * Turns a raw joystick's button and axis arrays into one value per kit control, using tables that
 * a profile supplies. Each ControlMapping ties one source number to one control, with an optional
 * range cut and inversion. MapRaw walks the button mappings and then the analog mappings, passes
 * each raw reading through ControlMapping::Map and keeps the strongest result for each control.
 * The two tests on joystick name and platform only answer whether a profile applies; MapRaw does
 * not consult them. The dead zones are stored here but not applied to the mapped values.
 */
#include "Game/GamepadKit/JoystickProfile.h"

#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<GamepadKit::SourceRange>::s_Class{
    Nakri::DescribeEnum<GamepadKit::SourceRange>("GamepadKit", "SourceRange")};

namespace GamepadKit
{
constinit Nakri::ClassInfo ControlMapping::s_Class{
    Nakri::DescribeClass<ControlMapping>("GamepadKit", "ControlMapping")};
constinit Nakri::ClassInfo JoystickProfile::s_Class{
    Nakri::DescribeClass<JoystickProfile>("GamepadKit", "JoystickProfile")};

// Leaves analog false, so MapRaw reads the source number as an index into the raw buttons. Analog
// builds on this and then sets the flag.
ControlMapping* ControlMapping::Button(System::String* handle, ControlType target, int32_t button)
{
    auto* mapping = static_cast<ControlMapping*>(s_Class.New());
    mapping->handle = handle;
    mapping->target = target;
    mapping->source = button;
    return mapping;
}

// The analog argument is a source number that already includes kAnalogSourceBase: raw axis 2 is
// passed as 23, not 2.
ControlMapping* ControlMapping::Analog(System::String* handle, ControlType target, int32_t analog, bool invert,
                                       SourceRange range)
{
    ControlMapping* mapping = Button(handle, target, analog);
    mapping->analog = true;
    mapping->invert = invert;
    mapping->sourceRange = range;
    return mapping;
}

float ControlMapping::Map(float raw) const
{
    // Infinities read 0 as well as not-a-number, so the value handed back is finite.
    if (!std::isfinite(raw))
        return 0.0f;
    // The cut works on the raw sign, before inversion. With Negative and invert, a raw -0.6 passes
    // the cut and comes out as 0.6, while a raw 0.6 is cut to 0.
    if (sourceRange == SourceRange::Negative)
        raw = std::min(raw, 0.0f);
    else if (sourceRange == SourceRange::Positive)
        raw = std::max(raw, 0.0f);
    return invert ? -raw : raw;
}

void JoystickProfile::set_LowerDeadZone(float value)
{
    // std::clamp would hand not-a-number straight through, since its comparisons are all false;
    // hence the test first. A value of 1.5 is stored as 1, and -0.5 as 0.
    if (!std::isnan(value))
        lowerDeadZone = std::clamp(value, 0.0f, 1.0f);
}

void JoystickProfile::set_UpperDeadZone(float value)
{
    if (!std::isnan(value))
        upperDeadZone = std::clamp(value, 0.0f, 1.0f);
}

bool JoystickProfile::MatchesJoystick(System::String* joystickName) const
{
    // A profile without a name list matches no joystick.
    if (joystickName == nullptr || joystickNames == nullptr)
        return false;
    for (int32_t i = 0; i < joystickNames->GetLength(); ++i)
        if (Nakri::StringMembers::Equals((*joystickNames)[i], joystickName))
            return true;
    return false;
}

const char* JoystickProfile::HostPlatformName()
{
    return "Linux";
}

bool JoystickProfile::IsSupportedOnThisPlatform() const
{
    // A missing platform list means unsupported, not supported everywhere.
    if (supportedPlatforms == nullptr)
        return false;
    for (int32_t i = 0; i < supportedPlatforms->GetLength(); ++i)
        if (strcasecmp(System::String::ToUtf8((*supportedPlatforms)[i]).c_str(), HostPlatformName()) == 0)
            return true;
    return false;
}

// The values array must have room for kControlTypeCount floats. All of it is overwritten, so
// nothing carries over from an earlier call.
void JoystickProfile::MapRaw(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount,
                             float* values) const
{
    std::fill(values, values + kControlTypeCount, 0.0f);
    for (const Nakri::Array<ControlMapping*>* mappings : {buttonMappings, analogMappings})
    {
        if (mappings == nullptr)
            continue;
        for (int32_t i = 0; i < mappings->GetLength(); ++i)
        {
            const ControlMapping* mapping = (*mappings)[i];
            // The target indexes values, so numbers outside the array are skipped before the
            // write. Slot 0 is skipped too and keeps its 0.
            const int32_t target = int32_t(mapping->target);
            if (target <= 0 || target >= kControlTypeCount)
                continue;
            float raw = 0.0f;
            if (mapping->analog)
            {
                // Source 23 gives axis 2. A source below the base gives a negative axis, which the
                // range test turns into a reading of 0. Sensitivity scales axes only, not buttons.
                const int32_t axis = mapping->source - kAnalogSourceBase;
                if (axis >= 0 && axis < axisCount)
                    raw = axes[axis] * sensitivity;
            }
            else if (mapping->source >= 0 && mapping->source < buttonCount)
                raw = buttons[mapping->source];
            // Clamped after sensitivity: an axis at 0.8 with sensitivity 1.5 gives 1.2 and ends as
            // 1.
            const float mapped = std::clamp(mapping->Map(raw), -1.0f, 1.0f);
            // Compares size without sign, so -0.7 replaces 0.4. On a tie the earlier mapping
            // stays, which puts buttons ahead of analogs.
            if (std::fabs(mapped) > std::fabs(values[target]))
                values[target] = mapped;
        }
    }
}

void ControlMapping::Register(Nakri::ImageBuilder& image)
{
    image.Class<SourceRange>().TypeAttributes(Nakri::kTypePublic);
    image.Class<ControlMapping>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("handle", &ControlMapping::handle)
        .Field("target", &ControlMapping::target)
        .Field("source", &ControlMapping::source)
        .Field("analog", &ControlMapping::analog)
        .Field("invert", &ControlMapping::invert)
        .Field("sourceRange", &ControlMapping::sourceRange)
        .Method<&ControlMapping::Map>("Map");
}

void JoystickProfile::Register(Nakri::ImageBuilder& image)
{
    image.Class<JoystickProfile>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("name", &JoystickProfile::name, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("meta", &JoystickProfile::meta, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("supportedPlatforms", &JoystickProfile::supportedPlatforms,
               Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("joystickNames", &JoystickProfile::joystickNames, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("lowerDeadZone", &JoystickProfile::lowerDeadZone, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("upperDeadZone", &JoystickProfile::upperDeadZone, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("sensitivity", &JoystickProfile::sensitivity, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("buttonMappings", &JoystickProfile::buttonMappings, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("analogMappings", &JoystickProfile::analogMappings, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&JoystickProfile::get_Name>("get_Name")
        .Method<&JoystickProfile::get_Meta>("get_Meta")
        .Method<&JoystickProfile::get_LowerDeadZone>("get_LowerDeadZone")
        .Method<&JoystickProfile::set_LowerDeadZone>("set_LowerDeadZone")
        .Method<&JoystickProfile::get_UpperDeadZone>("get_UpperDeadZone")
        .Method<&JoystickProfile::set_UpperDeadZone>("set_UpperDeadZone")
        .Method<&JoystickProfile::get_Sensitivity>("get_Sensitivity")
        .Method<&JoystickProfile::MatchesJoystick>("MatchesJoystick")
        .Method<&JoystickProfile::IsSupportedOnThisPlatform>("IsSupportedOnThisPlatform");
}
} // namespace GamepadKit
