#pragma once

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Player/DependentList.h"

class MessageId;

// The abstract asset of everything a state machine can play: a list of the
// objects that depend on it, told when it changes or goes away, and the
// queries the Kinova runtime asks of any motion.
class Motion : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Motion, NamedObject)

public:
    Motion(MemLabel label, ObjectCreationMode mode);
    // Frees the links without unlinking: CleanupBeforeDestroy has unlinked them.
    ~Motion() override;

    // Unlinks every dependent.
    void CleanupBeforeDestroy() override;

    virtual float GetAverageDuration() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    // Links the dependent's list and this motion's both ways.
    virtual void AddDependent(DependentList& dependent);

    // The message to the owner of every linked list.
    void NotifyDependents(const MessageId& message);

    DependentList& GetDependents() { return m_Dependents; }
    const DependentList& GetDependents() const { return m_Dependents; }

private:
    DependentList m_Dependents;
};
