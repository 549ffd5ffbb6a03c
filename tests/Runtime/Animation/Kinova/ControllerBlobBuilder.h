/*
 * Builds a ControllerConstant from a plain description for tests. A caller fills a
 * ControllerShape, and BuildController allocates the constant, its layers and its value layout
 * with defaults, then links in the state machines it was given. Each allocation is checked before
 * use, and a failure part way returns null without freeing what was already taken.
 */
#pragma once

// Lays a controller constant into any Kinova allocator: its layers, the
// state machines (already built), the value layout and its defaults.
// Nothing here needs the test framework; a builder returns null when the
// allocator runs out.
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"

#include <cstdint>
#include <vector>

namespace kinova_test
{
struct LayerShape
{
    // An index into ControllerShape::stateMachines; it is stored unchecked, so a test can also
    // describe a bad one.
    uint32_t stateMachine = 0;
    uint32_t motionSet = 0;
    float defaultWeight = 1.0f;
};

struct ControllerShape
{
    std::vector<LayerShape> layers;
    // Slots may be null.
    std::vector<const kinova::StateMachineConstant*> stateMachines;
    // The order here decides the float index used by floatDefaults.
    std::vector<LayoutValue> values;
    // Float defaults, by float index.
    std::vector<float> floatDefaults;
};

template <class T> OffsetPtr<T>* NewOffsets(kinova::memory::Allocator& allocator, size_t count)
{
    return count != 0 ? NewIn<OffsetPtr<T>>(allocator, count) : nullptr;
}

inline kinova::ControllerConstant* BuildController(kinova::memory::Allocator& allocator, const ControllerShape& shape)
{
    kinova::ControllerConstant* constant = NewIn<kinova::ControllerConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    OffsetPtr<kinova::LayerConstant>* layers = NewOffsets<kinova::LayerConstant>(allocator, shape.layers.size());
    OffsetPtr<kinova::StateMachineConstant>* machines =
        NewOffsets<kinova::StateMachineConstant>(allocator, shape.stateMachines.size());
    // An empty list also yields null, so null counts as a failure only when the list has entries.
    if ((layers == nullptr && !shape.layers.empty()) || (machines == nullptr && !shape.stateMachines.empty()))
        return nullptr;
    constant->m_LayerCount = uint32_t(shape.layers.size());
    constant->m_LayerArray.Set(layers);
    for (size_t i = 0; i < shape.layers.size(); ++i)
    {
        kinova::LayerConstant* layer = NewIn<kinova::LayerConstant>(allocator);
        if (layer == nullptr)
            return nullptr;
        layer->m_StateMachineIndex = shape.layers[i].stateMachine;
        layer->m_StateMachineMotionSetIndex = shape.layers[i].motionSet;
        layer->m_DefaultWeight = shape.layers[i].defaultWeight;
        layers[i].Set(layer);
    }
    constant->m_StateMachineCount = uint32_t(shape.stateMachines.size());
    constant->m_StateMachineArray.Set(machines);
    // The constant is linked to the caller's machines, which must outlive it. The cast only drops
    // const to fit the slot.
    for (size_t i = 0; i < shape.stateMachines.size(); ++i)
        machines[i].Set(const_cast<kinova::StateMachineConstant*>(shape.stateMachines[i]));
    kinova::ValueArrayConstant* values = BuildValueLayout(allocator, shape.values);
    kinova::ValueArray* defaults = values != nullptr ? kinova::CreateValueArray(values, allocator) : nullptr;
    if (defaults == nullptr)
        return nullptr;
    // Defaults beyond the layout's float count are dropped.
    for (size_t i = 0; i < shape.floatDefaults.size() && i < defaults->m_FloatCount; ++i)
        defaults->m_FloatValues.Get()[i] = shape.floatDefaults[i];
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaults);
    return constant;
}
} // namespace kinova_test
