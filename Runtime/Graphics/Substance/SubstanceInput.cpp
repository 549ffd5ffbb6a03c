/*
 * Keeps values of substance inputs within what their type allows and serializes inputs along with
 * their values and enum items. The component count and the integer test, both derived from the
 * internal type, steer ClampValue, which corrects a candidate in place. One Transfer template per
 * type serves both reading and writing, so the order of its calls fixes the data layout. Reading
 * an input also resets its transient flags.
 */
#include "Runtime/Graphics/Substance/SubstanceInput.h"

#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cmath>

// Types not listed yield 0, which makes the component loop in ClampValue do nothing for them.
int SubstanceComponentCount(int32_t internalType)
{
    switch (internalType)
    {
    case kSubstanceInternalFloat:
    case kSubstanceInternalInteger:
        return 1;
    case kSubstanceInternalFloat2:
    case kSubstanceInternalInteger2:
        return 2;
    case kSubstanceInternalFloat3:
    case kSubstanceInternalInteger3:
        return 3;
    case kSubstanceInternalFloat4:
    case kSubstanceInternalInteger4:
        return 4;
    default:
        return 0;
    }
}

bool IsSubstanceIntegerType(int32_t internalType)
{
    return internalType == kSubstanceInternalInteger || internalType == kSubstanceInternalInteger2 ||
           internalType == kSubstanceInternalInteger3 || internalType == kSubstanceInternalInteger4;
}

SubstanceInput::SubstanceInput()
    : name(kMemSubstance), label(kMemSubstance), group(kMemSubstance), visibleIf(kMemSubstance),
      componentLabels(kMemSubstance), enumValues(kMemSubstance)
{
}

namespace
{
// Truncation toward zero that stays defined for values outside int's range.
float TruncateSubstanceToInt(float value)
{
    // Only NaN differs from itself; it becomes 0 because converting it to an integer is undefined.
    if (!(value == value))
        return 0.0f;
    // As a float this constant rounds to 2147483648, so every value that passes both range checks
    // fits int32_t.
    if (value >= 2147483647.0f)
        return 2147483647.0f;
    if (value <= -2147483648.0f)
        return -2147483648.0f;
    return float(int32_t(value));
}
} // namespace

void SubstanceInput::ClampValue(SubstanceValue& candidate) const
{
    // An enum input without items falls through to the numeric path below.
    if (type == kSubstanceInputTypeEnum && !enumValues.empty())
    {
        const float chosen = TruncateSubstanceToInt(candidate.scalar[0]);
        for (const SubstanceEnumItem& item : enumValues)
            if (float(item.value) == chosen)
            {
                candidate.scalar[0] = chosen;
                return;
            }
        // No item matches, so the first one is the fallback: with items 1 and 4, 4.9 truncates to
        // 4 and is kept, while 3 becomes 1.
        candidate.scalar[0] = float(enumValues[0].value);
        return;
    }
    const int components = SubstanceComponentCount(internalType);
    const bool integer = IsSubstanceIntegerType(internalType);
    const bool clamp = (flags & kSubstanceInputClamp) != 0;
    // Integer bounds are truncated too, so clamping cannot bring a fraction back: a maximum of 5.8
    // limits to 5.
    const float low = integer ? TruncateSubstanceToInt(minimum) : minimum;
    const float high = integer ? TruncateSubstanceToInt(maximum) : maximum;
    for (int i = 0; i < components; ++i)
    {
        float& component = candidate.scalar[i];
        // Adding a half before truncation turns 2.5 into 3 and 2.4 into 2. This happens even
        // without the clamp flag.
        if (integer)
            component = TruncateSubstanceToInt(component + 0.5f);
        if (!clamp)
            continue;
        if (component < low)
            component = low;
        else if (component > high)
            component = high;
    }
}

template <class TransferFunction> void SubstanceValue::Transfer(TransferFunction& transfer)
{
    // All four scalars are transferred whatever the component count, as the value does not hold
    // its type.
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    TRANSFER(texture);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(SubstanceValue);

template <class TransferFunction> void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    TRANSFER(value);
    TRANSFER(text);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(SubstanceEnumItem);

template <class TransferFunction> void SubstanceInput::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(label);
    TRANSFER(group);
    TRANSFER(visibleIf);
    TRANSFER(type);
    TRANSFER(value);
    TRANSFER(internalType);
    TRANSFER(internalIndex);
    TRANSFER(internalIdentifier);
    TRANSFER(componentLabels);
    // Reading and writing must align at the same points, or the fields after them would be read
    // from the wrong offset.
    transfer.Align();
    TRANSFER(minimum);
    TRANSFER(maximum);
    TRANSFER(step);
    TRANSFER(flags);
    TRANSFER(alteredTexturesUID);
    TRANSFER(enumValues);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        FitArrayToSize(componentLabels);
        FitArrayToSize(enumValues);
        // An input read from an asset is pushed with its value and never as a hint.
        flags = (flags & ~uint32_t(kSubstanceInputHint | kSubstanceInputDirty)) | kSubstanceInputDirty;
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(SubstanceInput);
