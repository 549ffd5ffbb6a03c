#pragma once

#include "Platform/ManagedRuntime/Object.h"

namespace System
{
// The System.Type of one class: made once per class (ClassInfo::GetSystemType)
// in memory the collector never frees.
class Type : public Object
{
    NAKRI_CLASS(Type, Object)

public:
    // The class this type stands for.
    const Nakri::ClassInfo* GetRepresentedClass() const { return m_RepresentedClass; }

private:
    friend class Nakri::ClassInfo;

    const Nakri::ClassInfo* m_RepresentedClass = nullptr;
};
} // namespace System

namespace Nakri
{
// Null for null.
const ClassInfo* GetClassFromSystemType(const System::Type* type);
System::Type* GetSystemType(const ClassInfo* klass);
} // namespace Nakri
