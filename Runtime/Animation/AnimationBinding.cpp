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

// Changed at module start-up and shutdown on the main thread only.
constinit CustomBindingEntry s_CustomBindings[kCustomBindingTypeCount] = {};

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
    CustomBindingEntry& entry = s_CustomBindings[customType];
    if (entry.binding != nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Custom animation binding type %d is registered already", customType);
    entry = CustomBindingEntry{&type, binding};
}

void UnregisterCustomAnimationBinding(int32_t customType)
{
    if (IsCustomType(customType))
        s_CustomBindings[customType] = CustomBindingEntry{};
}

IAnimationBinding* GetCustomAnimationBinding(int32_t customType)
{
    return IsCustomType(customType) ? s_CustomBindings[customType].binding : nullptr;
}

const TypeRecord* GetCustomAnimationBindingClass(int32_t customType)
{
    return IsCustomType(customType) ? s_CustomBindings[customType].type : nullptr;
}
