#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/PPtr.h"

#include <cstdint>

// The hashed description of one animated property.
struct GenericBinding
{
    // Identifier of the bound transform path.
    uint32_t path = 0;
    // Identifier of the bound property.
    uint32_t attribute = 0;
    // The script of a bound script component, or none.
    PPtr<Object> script;
    // Persistent class ID of the bound component; -1 when none.
    int32_t typeID = -1;
    uint8_t customType = 0;
    // Nonzero when the binding drives an object-reference curve.
    uint8_t isPPtrCurve = 0;

    static constexpr uint64_t kMinimumStreamSize = 28;
    static const char* GetTypeString() { return "GenericBinding"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Which property each curve of a muscle clip drives, and the objects its
// object-reference curves switch between.
struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
