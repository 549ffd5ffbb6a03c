/*
 * Keeps a motion's dependents linked to it and passes messages on to them; CleanupBeforeDestroy
 * clears the links ahead of the base class's cleanup, while the list still exists.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/Core/Messages/MessageId.h"

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Motion);

Motion::Motion(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Dependents(this) {}

Motion::~Motion() {}

void Motion::CleanupBeforeDestroy()
{
    DependentList::Clear(m_Dependents);
    Super::CleanupBeforeDestroy();
}

void Motion::AddDependent(DependentList& dependent)
{
    DependentList::Link(dependent, m_Dependents);
}

void Motion::NotifyDependents(const MessageId& message)
{
    MessageData data;
    DependentList::Notify(m_Dependents, message, data);
}
