#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/PPtrRemapper.h"

#include <cstdint>
#include <utility>

class Object;
class Transform;

// Making copies of engine objects. A game object is copied with its whole
// transform subtree and every component of every object in it; a component
// by copying its game object's subtree and answering the copy of that
// component; any other object (an asset) alone. Data travels through the
// serialization system, references between the copies are redirected to the
// copies, references to anything else stay, and the copies are awakened as
// if they had just been loaded. Main thread only.
//
// The four entry points are the native sides of the scripting API's
// "CorvaEngine.Object::Internal_CloneSingle",
// "CorvaEngine.Object::Internal_CloneSingleWithParent",
// "CorvaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle" and
// "CorvaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent";
// the scripting layer unwraps the managed arguments and wraps the result.
// Each answers the copy of the source, or null when none could be made.

Object* CloneObject(Object& source);
Object* CloneObjectWithParent(Object& source, Transform& parent, bool worldPositionStays);
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position,
                                    const Quaternionf& rotation);

// {source instance ID, clone instance ID}, one pair per copied object;
// sorted by source ID before it is searched.
typedef std::pair<int32_t, int32_t> InstanceIDRemapPair;
typedef dynamic_array<InstanceIDRemapPair> TempRemapTable;

// The first pair whose source ID is not below sourceID; the end when none.
const InstanceIDRemapPair* FindRemapPair(const TempRemapTable& table, int32_t sourceID);

// Redirects references to copied objects to their copies.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}

    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    const TempRemapTable& m_Table;
};

// Produces the copies (under parent when given), copies their data and
// redirects their references; answers the copy of the source. The copies
// are not awake yet.
Object* CloneObjectImpl(Object& source, Transform* parent, TempRemapTable& remap);
// A new object of the source's class with a run-time instance ID; the caller
// holds the object-table lock. Null when the class cannot be created.
Object* ProduceClone(Object& source);
// Awakens every copy of the list as if just loaded; result is fetched again
// when it is a transform, which the awakening may have replaced.
void AwakeClonedObjects(Object*& result, const TempRemapTable& remap);
// Gives the copy's transform the world position, rotation and scale of the
// source's; nothing when either has no transform.
void CopyWorldPlacement(Object& source, Object& copy);

// The scripting layer's preparation of a new script component's instance
// from its source. The scripting runtime installs it when it starts; none
// is installed before.
typedef void (*PrepareScriptCloneFunction)(Object& clone, Object& source);
void SetPrepareScriptCloneFunction(PrepareScriptCloneFunction function);
