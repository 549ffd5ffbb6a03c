#pragma once

#include <cstdint>

namespace Nakri
{
class ClassInfo;
}

namespace System
{
class Array;
}

// Answers three questions about script classes through the static methods
// of the managed AttributeHelperEngine. A question whose method is missing,
// or that raises, gives null or 0.
class ManagedAttributeManager
{
public:
    // The class of the hierarchy that allows one instance per game object.
    const Nakri::ClassInfo* GetParentTypeDisallowingMultipleInclusion(const Nakri::ClassInfo* klass) const;
    // An array of System.Type, as the managed method returned it.
    System::Array* GetRequiredComponents(const Nakri::ClassInfo* klass) const;
    int32_t GetDefaultExecutionOrderFor(const Nakri::ClassInfo* klass) const;
};

// It lives from engine initialisation to engine cleanup.
void CreateManagedAttributeManager();
void DestroyManagedAttributeManager();
// Null outside that span.
ManagedAttributeManager* GetManagedAttributeManager();
