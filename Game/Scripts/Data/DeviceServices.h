#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// The haptic feedback of the shell's plugin, on the devices that have it.
class HapticFeedback : public System::Object
{
    NAKRI_CLASS(HapticFeedback, System::Object)

public:
    // The shell plugin's entry points.
    struct NativeEntryPoints
    {
        void (*notification)(int32_t type);
        void (*impact)(int32_t style);
        void (*selection)();
        bool (*isSupported)();
    };

    // Asks the plugin only on the devices that may have haptics, every time.
    static void Init();
    // Init on a device of that generation.
    static void InitForGeneration(int32_t generation);
    static void Notification(int32_t type);
    static void Impact(int32_t style);
    static void Selection();
    static bool get_IsSupported();

    // Whether a device of the generation may have haptics at all.
    static bool MayHaveHaptics(int32_t generation);
    // The plugin the calls reach (the shell's by default); null restores it.
    static void SetNativeEntryPoints(const NativeEntryPoints* entryPoints);

    static void Register(Nakri::ImageBuilder& image);
};

// The platform's store-review prompt.
class StoreReview : public System::Object
{
    NAKRI_CLASS(StoreReview, System::Object)

public:
    // The platform alone decides whether a prompt shows.
    static void RequestReview();
    static void SetNativeEntryPoint(void (*requestReview)());

    static void Register(Nakri::ImageBuilder& image);
};

// The device class by the engine's device generation.
class DeviceInfo : public System::Object
{
    NAKRI_CLASS(DeviceInfo, System::Object)

public:
    static bool UsesPhoneLayout();
    static bool IsOldDevice();
    static bool UsesPhoneLayout(int32_t generation);
    static bool IsOldDevice(int32_t generation);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
