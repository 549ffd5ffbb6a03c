/*
 * Keeps two fixed tables, read and written without locking: one slot per type number with its
 * current class and binding, and a log of distinct class and number pairs. Registering updates
 * both, unregistering clears only the slot. Bindings are held as plain pointers and not deleted
 * here, so each must outlive its registration.
 */
#include "Runtime/Animation/AnimationBinding.h"

#include "Runtime/Services/Logging/LogAssert.h"

constinit const AnimationValueType kAnimationFloatValueType = {"float"};

namespace
{
struct CustomBindingEntry
{
    const TypeRecord* type;
    IAnimationBinding* binding;
};

// Eight registrations per number are more than any build makes.
constexpr size_t kMaxRegistrations = kCustomBindingTypeCount * 8;

// Changed at module start-up and shutdown on the main thread only.
constinit CustomBindingEntry s_CustomBindings[kCustomBindingTypeCount] = {};
constinit CustomBindingRegistration s_Registrations[kMaxRegistrations] = {};
constinit size_t s_RegistrationCount = 0;

bool IsCustomType(int32_t customType)
{
    return customType >= 0 && customType < kCustomBindingTypeCount;
}
} // namespace

void RegisterCustomAnimationBinding(const TypeRecord& type, int32_t customType, IAnimationBinding* binding)
{
    if (!IsCustomType(customType) || binding == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Custom animation binding type %d is outside 0-%d or has no binding",
                            customType, kCustomBindingTypeCount - 1);
    bool known = false;
    // Types compare by address. Registering one number for two classes takes two records;
    // repeating a pair takes none.
    for (size_t i = 0; i < s_RegistrationCount; ++i)
        known |= s_Registrations[i].type == &type && s_Registrations[i].customType == customType;
    if (!known)
    {
        // Tested before either table is written, so a refused pair leaves the slot's earlier
        // binding in place. The limit is 31 * 8 = 248 records.
        if (s_RegistrationCount == kMaxRegistrations)
            CORVA_REPORT_RETURN(, kLogModeError, "Too many custom animation binding registrations");
        s_Registrations[s_RegistrationCount++] = CustomBindingRegistration{&type, customType};
    }
    s_CustomBindings[customType] = CustomBindingEntry{&type, binding};
}

void UnregisterCustomAnimationBinding(int32_t customType)
{
    if (IsCustomType(customType))
        s_CustomBindings[customType] = CustomBindingEntry{};
}

IAnimationBinding* GetCustomAnimationBinding(int32_t customType)
{
    // Null means either a free slot or a number out of range, such as -1 or 31.
    return IsCustomType(customType) ? s_CustomBindings[customType].binding : nullptr;
}

const TypeRecord* GetCustomAnimationBindingClass(int32_t customType)
{
    return IsCustomType(customType) ? s_CustomBindings[customType].type : nullptr;
}

const CustomBindingRegistration* GetCustomBindingRegistrations(size_t& count)
{
    count = s_RegistrationCount;
    // Points into the static table, so the caller must not free it.
    return s_Registrations;
}
