/*
 * Puts haptics, the store-review prompt and device classification behind static calls.
 * HapticFeedback and StoreReview reach the platform through replaceable function pointers, and
 * DeviceInfo sorts engine generation numbers with fixed lists. Haptic calls depend on order: Init
 * or InitForGeneration must first store whether the device supports them, and until then they do
 * nothing.
 */
#include "Game/Scripts/Data/DeviceServices.h"

#include "Managed/CorvaEngine/iOSDevice.h"
#include "Platform/Haptics/TapticPlugin.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/StoreKit/StoreReview.h"

namespace Game
{
constinit Nakri::ClassInfo HapticFeedback::s_Class{Nakri::DescribeClass<HapticFeedback>("", "HapticFeedback")};
constinit Nakri::ClassInfo StoreReview::s_Class{Nakri::DescribeClass<StoreReview>("", "StoreReview")};
constinit Nakri::ClassInfo DeviceInfo::s_Class{Nakri::DescribeClass<DeviceInfo>("", "DeviceInfo")};

namespace
{
// Filled by position, in the member order of NativeEntryPoints.
const HapticFeedback::NativeEntryPoints kShellPlugin = {&TapticNotification, &TapticImpact, &TapticSelection,
                                                        &TapticIsSupport};
const HapticFeedback::NativeEntryPoints* s_Plugin = &kShellPlugin;
bool s_Supported = false;
void (*s_RequestReview)() = &RequestStoreReview;
} // namespace

// ---- HapticFeedback

bool HapticFeedback::MayHaveHaptics(int32_t generation)
{
    // The two phone models with a haptic engine, and models the generation
    // table does not know, which may be newer.
    return generation == 0 || generation == 31 || generation == 32 || (generation >= 10001 && generation <= 10003);
}

void HapticFeedback::Init()
{
    InitForGeneration(CorvaEngine::iOS::Device::get_generation());
}

void HapticFeedback::InitForGeneration(int32_t generation)
{
    // The generation test comes first, so the plugin is not asked on a device that fails it: 30
    // stores false straight away, while 31 stores whatever the plugin answers. Each call replaces
    // the earlier result.
    s_Supported = MayHaveHaptics(generation) && s_Plugin->isSupported();
}

void HapticFeedback::Notification(int32_t type)
{
    if (s_Supported)
        s_Plugin->notification(type);
}

void HapticFeedback::Impact(int32_t style)
{
    if (s_Supported)
        s_Plugin->impact(style);
}

void HapticFeedback::Selection()
{
    if (s_Supported)
        s_Plugin->selection();
}

bool HapticFeedback::get_IsSupported()
{
    return s_Supported;
}

void HapticFeedback::SetNativeEntryPoints(const NativeEntryPoints* entryPoints)
{
    // s_Supported is not touched here; it keeps the previous plugin's answer until Init or
    // InitForGeneration runs again.
    s_Plugin = entryPoints != nullptr ? entryPoints : &kShellPlugin;
}

void HapticFeedback::Register(Nakri::ImageBuilder& image)
{
    image.Class<HapticFeedback>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&HapticFeedback::Init>("Init")
        .Method<&HapticFeedback::Notification>("Notification")
        .Method<&HapticFeedback::Impact>("Impact")
        .Method<&HapticFeedback::Selection>("Selection")
        .Method<&HapticFeedback::get_IsSupported>("get_IsSupported");
}

// ---- StoreReview

void StoreReview::RequestReview()
{
    s_RequestReview();
}

void StoreReview::SetNativeEntryPoint(void (*requestReview)())
{
    // The pointer is never left null, which is why RequestReview calls it without a test.
    s_RequestReview = requestReview != nullptr ? requestReview : &RequestStoreReview;
}

void StoreReview::Register(Nakri::ImageBuilder& image)
{
    image.Class<StoreReview>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&StoreReview::RequestReview>("RequestReview");
}

// ---- DeviceInfo

bool DeviceInfo::UsesPhoneLayout(int32_t generation)
{
    // Anything not listed counts as a phone, including 0 and numbers added later: 10002 gives
    // false, 10001 gives true.
    switch (generation)
    {
    // The tablets of the "iPad2," to "iPad5," models, the first tablet
    // number, and a tablet the generation table does not list.
    case 7:
    case 10:
    case 12:
    case 15:
    case 16:
    case 19:
    case 20:
    case 23:
    case 24:
    case 27:
    case 28:
    case 10002:
        return false;
    default:
        return true;
    }
}

bool DeviceInfo::IsOldDevice(int32_t generation)
{
    // The numbers follow no threshold: 15 is old but 12 is not. 7, 10, 15 and 20 are also in the
    // tablet list above, while 2, 3 and 8 are old and use the phone layout.
    switch (generation)
    {
    case 2:
    case 3:
    case 7:
    case 8:
    case 10:
    case 15:
    case 20:
        return true;
    default:
        return false;
    }
}

bool DeviceInfo::UsesPhoneLayout()
{
    // The overload taking a number holds the decision, so it can be asked about a generation other
    // than this device's.
    return UsesPhoneLayout(CorvaEngine::iOS::Device::get_generation());
}

bool DeviceInfo::IsOldDevice()
{
    return IsOldDevice(CorvaEngine::iOS::Device::get_generation());
}

void DeviceInfo::Register(Nakri::ImageBuilder& image)
{
    // The casts pick the overloads without arguments; the bare names would be ambiguous as
    // template arguments.
    image.Class<DeviceInfo>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<static_cast<bool (*)()>(&DeviceInfo::UsesPhoneLayout)>("UsesPhoneLayout")
        .Method<static_cast<bool (*)()>(&DeviceInfo::IsOldDevice)>("IsOldDevice");
}
} // namespace Game
