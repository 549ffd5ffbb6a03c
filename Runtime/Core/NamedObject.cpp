#include "Runtime/Core/NamedObject.h"

#include <cstring>

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(NamedObject);

NamedObject::NamedObject(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

NamedObject::~NamedObject() {}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
