#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/PPtr.h"

#include <cfloat>
#include <cstdint>
#include <set>

class Texture2D;

// Input kinds ("type") that the material treats apart from numeric ones.
constexpr int32_t kSubstanceInputTypeEnum = 7;
constexpr int32_t kSubstanceInputTypeTexture = 8;

// The kit's input types.
enum SubstanceInternalType : int32_t
{
    kSubstanceInternalFloat = 0,
    kSubstanceInternalFloat2 = 1,
    kSubstanceInternalFloat3 = 2,
    kSubstanceInternalFloat4 = 3,
    kSubstanceInternalInteger = 4,
    kSubstanceInternalImage = 5,
    kSubstanceInternalInteger2 = 8,
    kSubstanceInternalInteger3 = 9,
    kSubstanceInternalInteger4 = 10,
};

// Bits of an input's flags.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNeverHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputHint = 0x4,
    kSubstanceInputDirty = 0x8,
    kSubstanceInputClamp = 0x10,
};

// Value components of an internal type: 0 for images and the unsupported types.
int SubstanceComponentCount(int32_t internalType);
bool IsSubstanceIntegerType(int32_t internalType);

// An input's value: four numbers and, for texture inputs, a texture.
struct SubstanceValue
{
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    core::string text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One input of a package's material.
struct SubstanceInput
{
    SubstanceInput();

    core::string name;
    core::string label;
    core::string group;
    core::string visibleIf;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    // The input's index in the render handle, resolved at linking.
    uint32_t internalIndex = 0;
    // The input's UID in the package.
    uint32_t internalIdentifier = 0;
    // The UID after linking (not stored).
    uint32_t linkedUID = 0;
    dynamic_array<core::string> componentLabels;
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0.0f;
    uint32_t flags = kSubstanceInputDirty;
    // Package UIDs of the outputs whose images depend on the input.
    std::set<uint32_t> alteredTexturesUID;
    dynamic_array<SubstanceEnumItem> enumValues;

    // Adjusts a value about to be set: enum values to a listed item, integer
    // components rounded, and with the clamp flag every component limited.
    void ClampValue(SubstanceValue& candidate) const;

    static const char* GetTypeString() { return "SubstanceInput"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Read arrays end with exactly their stored count and no spare room.
template <class T> void FitArrayToSize(dynamic_array<T>& array)
{
    array.shrink_to_fit();
}
