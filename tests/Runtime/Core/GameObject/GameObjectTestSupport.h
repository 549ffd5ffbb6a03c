#pragma once

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformChangeDispatch.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The test components stand in for two component classes of the build that
// have no implementation here (their runtime type indices, their rows in the
// message handler), so that nothing extra is registered and the numbering
// that other tests of this program check stays as the build has it. Both
// classes may appear more than once on a game object.
inline TypeRecord g_TestRecorderType;
// Both records stay blank until EnsureGameObjectTestEngine fills them, so they must not be used to
// create components before that.
inline TypeRecord g_TestPlainComponentType;

// What the test components saw, in order: "<event>:<game object name>[:<value>]".
inline std::vector<std::string>& TestEvents()
{
    // A local static in an inline function is one object for the whole program, so all test
    // sources share the same list.
    static std::vector<std::string> events;
    return events;
}

// Returns copies in recording order. The match is by text alone: "AfterLoad:a" also finds events
// of a game object named "ab".
inline std::vector<std::string> TestEventsStartingWith(const std::string& prefix)
{
    std::vector<std::string> matching;
    for (const std::string& event : TestEvents())
        if (event.compare(0, prefix.size(), prefix) == 0)
            matching.push_back(event);
    return matching;
}

// Records its after-load calls, deactivations and every message it handles;
// a test may hook each event to change the game object from inside it.
class TestRecorder : public Corva::Component
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_TestRecorderType; }
    const TypeRecord* GetType() const override { return &g_TestRecorderType; }

    TestRecorder(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

    void AfterLoad(int32_t mode) override { Record("AfterLoad", std::to_string(mode)); }
    void Deactivate(int32_t operation) override { Record("Deactivate", std::to_string(operation)); }
    void WillDestroyGameObject() override { Record("WillDestroy"); }
    void CheckConsistency() override
    {
        // Recorded before the base class runs, so this entry comes ahead of anything the repair
        // itself triggers.
        Record("CheckConsistency");
        Corva::Component::CheckConsistency();
    }
    void CleanupBeforeDestroy() override
    {
        // Recorded first, while the base clean-up has not yet touched the link to the game object
        // whose name goes into the text.
        Record("Destroy");
        Corva::Component::CleanupBeforeDestroy();
    }

    // Builds the event text, stores it and then runs a hook. A Deactivate with operation 1 on
    // "hero" gives "Deactivate:hero:1"; an empty value leaves out the last colon.
    void Record(const char* event, const std::string& value = std::string())
    {
        std::string text = std::string(event) + ":" + GetName();
        if (!value.empty())
            text += ":" + value;
        // Stored before the hook runs, so events caused by the hook follow the one that triggered
        // it.
        TestEvents().push_back(text);
        // A recorder's own hook replaces the shared one; the two never run for the same event.
        if (hook)
            hook(*this, event);
        else if (everyRecorderHook)
            everyRecorderHook(*this, event);
    }

    // Message callback shared by all registered messages. The cast to TestRecorder holds because
    // it is registered for the recorder type only.
    static void OnMessage(Object* receiver, int32_t messageID, MessageData* data)
    {
        const MessageId& message = GetMessageHandler().GetMessageIdentifier(messageID);
        std::string value;
        // The parameter type decides how the payload may be read. An int is shown in hex, so 16
        // becomes "0x10"; a component is shown by its class name; with other types the value stays
        // empty.
        if (message.parameterType == &TypeRecords::Int)
        {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "0x%X", static_cast<unsigned>(data->GetData<int32_t>()));
            value = hex;
        }
        else if (message.parameterType == &TypeRecords::Corva_Component)
        {
            Corva::Component* component = data->GetData<Corva::Component*>();
            value = component != nullptr ? component->GetType()->className : "null";
        }
        static_cast<TestRecorder*>(receiver)->Record(message.name, value);
    }

    // Runs after each recorded event of this recorder and gets the event name without the game
    // object name or value.
    std::function<void(TestRecorder&, const std::string&)> hook;
    // For recorders a test cannot reach before they act, such as copies.
    static inline std::function<void(TestRecorder&, const std::string&)> everyRecorderHook;
};

// Handles no message at all.
class TestPlainComponent : public Corva::Component
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_TestPlainComponentType; }
    const TypeRecord* GetType() const override { return &g_TestPlainComponentType; }

    TestPlainComponent(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}
};

inline void MakeStandInType(TypeRecord& record, const TypeRecord& standsFor, const char* name,
                            TypeFactoryFunction factory)
{
    // The whole record is copied first, so the type index and the place in the class hierarchy
    // stay those of the real class. Only the name, the factory and the abstract flag are then
    // replaced.
    record = standsFor;
    record.className = name;
    record.factory = factory;
    record.isAbstract = false;
}

// Starts the engine parts these tests need once per process, the way engine
// start-up does: the object model, the transform class's hook, the message
// callbacks of the test components and their resolution.
inline void EnsureGameObjectTestEngine()
{
    // The initializer of a local static runs once, so later calls skip the start-up; the bool only
    // serves to hold that.
    static const bool started = []
    {
        EnsureObjectModelStarted();
        MakeStandInType(g_TestRecorderType, TypeRecords::EdgeCollider2D, "TestRecorder", &ProduceObject<TestRecorder>);
        MakeStandInType(g_TestPlainComponentType, TypeRecords::CircleCollider2D, "TestPlainComponent",
                        &ProduceObject<TestPlainComponent>);

        MessageHandler& handler = GetMessageHandler();
        for (const MessageId* message :
             {&kOnTransformChanged, &kOnDidAddComponent, &kOnDidRemoveComponent, &kOnLayersChanged,
              &kOnBeforeTransformParentChanged, &kOnTransformParentChanged, &kOnTransformChildrenChanged})
            handler.RegisterCallback(&g_TestRecorderType, *message, &TestRecorder::OnMessage, message->parameterType);
        if (const ClassImplementation* transform = ClassImplementation::Find(&TypeRecords::Transform))
            transform->initializeHook();
        // Comes after all registrations and the transform's hook, so that their callbacks are part
        // of what gets resolved.
        handler.ResolveCallbacks();
        return true;
    }();
    (void)started;
}

// A game object built the way a reader leaves it: not active, no hierarchy,
// components attached without their after-load calls.
inline GameObject& NewLooseGameObject(const char* name, bool withTransform = true)
{
    GameObject* gameObject = static_cast<GameObject*>(
        CreateObjectFromType(&TypeRecords::GameObject, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AfterLoad(4);
    if (withTransform)
    {
        Transform* transform = static_cast<Transform*>(
            CreateObjectFromType(&TypeRecords::Transform, 0, kMemBaseObject, kCreateObjectDefault));
        transform->Reset();
        gameObject->AddComponentNoAttach(transform);
    }
    // The caller has to see to its destruction, for example by passing it to Track.
    return *gameObject;
}

// Adds a component to the game object's list without an after-load call, as the loose game object
// does for its transform.
inline Corva::Component& NewLooseComponent(GameObject& gameObject, const TypeRecord* type)
{
    Corva::Component* component =
        static_cast<Corva::Component*>(CreateObjectFromType(type, 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    gameObject.AddComponentNoAttach(component);
    return *component;
}

// Makes a component that belongs to no game object. No list leads to it, so the test must attach
// it or destroy it itself.
inline Corva::Component& NewDetachedComponent(const TypeRecord* type)
{
    Corva::Component* component =
        static_cast<Corva::Component*>(CreateObjectFromType(type, 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    return *component;
}

// Links the structure as a reader would, without touching hierarchies.
inline void LinkLoose(Transform& parent, Transform& child)
{
    // Both directions are set, child list and father, but no hierarchy is built or updated.
    parent.GetChildrenInternal().push_back(&child);
    child.SetFatherInternal(&parent);
}

// Destroys the game objects of these IDs that are still alive, roots first:
// they take their subtrees with them.
inline void DestroyGameObjectsRootsFirst(const std::vector<int32_t>& ids)
{
    // The first pass skips game objects whose transform has a parent, since destroying the root
    // normally removes them. The second takes whatever is still there, such as a child whose root
    // is not in the list.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t id : ids)
        {
            // Looked up by ID each time, because an earlier step of this loop may have destroyed
            // the object along with its parent.
            Object* object = GetObjectTable()->Find(id);
            if (object == nullptr)
                continue;
            GameObject& gameObject = *static_cast<GameObject*>(object);
            Transform* transform = gameObject.GetTransformPtr();
            if (pass == 0 && transform != nullptr && transform->GetParent() != nullptr)
                continue;
            DestroyObjectChecked(&gameObject);
        }
}

inline bool IsAlive(int32_t instanceID)
{
    return GetObjectTable()->Find(instanceID) != nullptr;
}

// Visits a transform before its children and the children in list order. For a root with children
// A and B, where A has child C, the result is root, A, C, B.
inline void CollectPreOrder(Transform& transform, std::vector<Transform*>& out)
{
    out.push_back(&transform);
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectPreOrder(transform.GetChild(i), out);
}

// Every invariant of a tree and its hierarchy: the used chain is the
// depth-first order of the Transform objects, the free chain holds exactly
// the other slots, and every element agrees with its transform.
inline testing::AssertionResult HierarchyIsConsistent(Transform& anyTransform)
{
    // Any node will do as a start, since the check always covers the whole tree from its root.
    Transform& root = anyTransform.GetRoot();
    TransformHierarchy* h = root.GetHierarchy();
    if (h == nullptr)
        return testing::AssertionFailure() << "the root has no hierarchy";
    if (root.GetHierarchyIndex() != 0)
        return testing::AssertionFailure() << "the root is element " << root.GetHierarchyIndex();

    // The pointer tree gives the expected order; the arrays are then checked against it.
    std::vector<Transform*> order;
    CollectPreOrder(root, order);
    if (h->deepChildCount[0] != order.size())
        return testing::AssertionFailure()
               << "root deepChildCount " << h->deepChildCount[0] << ", tree holds " << order.size();
    if (order.size() > h->capacity)
        return testing::AssertionFailure() << "more elements than capacity";

    std::set<int32_t> used;
    int32_t element = 0;
    int32_t previous = -1;
    // Steps through the used chain and the expected order together. Element 0 comes first, and
    // nextIndices leads on from there.
    for (size_t k = 0; k < order.size(); ++k)
    {
        // Tested before the element is used as an index, so a broken chain gives a failure message
        // instead of a read outside the arrays.
        if (element < 0 || static_cast<uint32_t>(element) >= h->capacity)
            return testing::AssertionFailure() << "used chain leaves the block at position " << k;
        if (h->prevIndices[element] != previous)
            return testing::AssertionFailure()
                   << "prevIndices[" << element << "] = " << h->prevIndices[element] << ", expected " << previous;
        Transform* transform = order[k];
        if (h->transforms[element] != transform)
            return testing::AssertionFailure() << "chain position " << k << " holds another transform";
        if (transform->GetHierarchy() != h || transform->GetHierarchyIndex() != element)
            return testing::AssertionFailure() << "transform at chain position " << k << " points elsewhere";
        // The root has no parent and must store -1; other elements store the index of their
        // parent's element.
        const int32_t parentIndex =
            transform->GetParent() != nullptr ? transform->GetParent()->GetHierarchyIndex() : -1;
        if (h->parentIndices[element] != parentIndex)
            return testing::AssertionFailure() << "parentIndices[" << element << "] = " << h->parentIndices[element]
                                               << ", expected " << parentIndex;
        // The count includes the element itself, so a leaf stores 1 and the root stores the size
        // of the tree.
        if (h->deepChildCount[element] != static_cast<uint32_t>(transform->CountSubtree()))
            return testing::AssertionFailure() << "deepChildCount[" << element << "] = " << h->deepChildCount[element]
                                               << ", subtree holds " << transform->CountSubtree();
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (transform->GetChild(i).GetParent() != transform)
                return testing::AssertionFailure() << "a child's father is not its parent";
        used.insert(element);
        previous = element;
        element = h->nextIndices[element];
    }
    // After as many steps as there are transforms the chain must be at its end marker; anything
    // else means extra elements.
    if (element != -1)
        return testing::AssertionFailure() << "used chain does not end after the last element";
    if (root.GetParent() != nullptr)
        return testing::AssertionFailure() << "the root has a father";

    size_t freeCount = 0;
    previous = -1;
    // The free slots form a second chain through the same two index arrays, starting at firstFree.
    for (int32_t slot = h->firstFree; slot != -1; slot = h->nextIndices[slot])
    {
        // The limit on freeCount also ends the walk when the chain loops back on itself.
        if (slot < 0 || static_cast<uint32_t>(slot) >= h->capacity || freeCount > h->capacity)
            return testing::AssertionFailure() << "free chain leaves the block";
        if (used.count(slot) != 0)
            return testing::AssertionFailure() << "slot " << slot << " is both used and free";
        if (h->prevIndices[slot] != previous)
            return testing::AssertionFailure() << "free chain prevIndices[" << slot << "] = " << h->prevIndices[slot];
        previous = slot;
        ++freeCount;
    }
    // Each slot is in exactly one of the two chains. With a capacity of 8 and 5 transforms, 3
    // slots must be free; fewer means a slot was lost.
    if (freeCount + used.size() != h->capacity)
        return testing::AssertionFailure()
               << freeCount << " free and " << used.size() << " used slots of " << h->capacity;
    // -1 means the hierarchy is not queued. Otherwise the queue entry at that index must point
    // back to this hierarchy.
    if (h->dispatchIndex != -1)
    {
        const dynamic_array<TransformHierarchy*>& queue = GetTransformChangeDispatch().GetQueue();
        if (h->dispatchIndex < 0 || static_cast<size_t>(h->dispatchIndex) >= queue.size() ||
            queue[h->dispatchIndex] != h)
            return testing::AssertionFailure() << "dispatchIndex does not name the hierarchy's queue slot";
    }
    return testing::AssertionSuccess();
}

// Creates game objects through the engine's utilities and destroys whatever
// is left of them after each test.
class GameObjectTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureGameObjectTestEngine(); }

    void SetUp() override { TestEvents().clear(); }

    void TearDown() override
    {
        // Captures what is logged during the clean-up, for as long as this function runs.
        LogCapture quiet;
        // Roots first: they take their subtrees with them.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int32_t id : m_Created)
            {
                Object* object = GetObjectTable()->Find(id);
                if (object == nullptr)
                    continue;
                GameObject& gameObject = *static_cast<GameObject*>(object);
                Transform* transform = gameObject.GetTransformPtr();
                if (pass == 0 && transform != nullptr && transform->GetParent() != nullptr)
                    continue;
                // An object already marked as being destroyed, for instance because a hook cut in
                // halfway, skips the checked entry point and goes straight to the hierarchy's
                // destruction.
                if (gameObject.IsDestroying())
                    DestroyGameObjectHierarchy(gameObject);
                else
                    DestroyObjectChecked(&gameObject);
            }
        }
        m_Created.clear();
        TestEvents().clear();
    }

    // An active game object with a transform and the given extra components.
    GameObject& Make(const char* name, std::initializer_list<const TypeRecord*> components = {})
    {
        // The transform is made here, so it takes index 0 and the extra components follow from
        // index 1 in the order given.
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        for (const TypeRecord* type : components)
            AddComponent(*gameObject, type);
        return Track(*gameObject);
    }

    // Remembers the ID for TearDown and hands back the same reference, so a creating call can be
    // wrapped in it. Objects destroyed by the test itself are simply not found later.
    GameObject& Track(GameObject& gameObject)
    {
        m_Created.push_back(gameObject.GetInstanceID());
        return gameObject;
    }

    // Needs a game object that has a transform; a loose one made without it must not be passed
    // here.
    static Transform& TransformOf(GameObject& gameObject) { return *gameObject.GetTransformPtr(); }
    // Likewise needs a game object that carries a TestRecorder.
    static TestRecorder& RecorderOf(GameObject& gameObject) { return *gameObject.QueryComponent<TestRecorder>(); }

    std::vector<int32_t> m_Created;
};
