/*
 * Checks which objects a collection of unused assets keeps and which it deletes. The fixture holds
 * on to whatever existed before, each test makes its own objects and roots, and Collect runs the
 * collection with the log captured. Results are then read by instance ID, because a pointer to a
 * collected object dangles. The roots tried include the hide flag, scene objects, manager slots,
 * queued loads, module callbacks and the managed scan. Callbacks capture nothing and share state
 * through statics, and what a test registers globally it takes back before it ends.
 */
#include "Runtime/Player/UnloadUnusedAssets.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/SceneManager/LoadOperation.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/GameObjects/GameObjectServicesTestSupport.h"
#include "tests/Runtime/Player/UnloadUnusedAssetsTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace CollectionTest;

namespace
{
class UnloadUnusedAssetsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRegistered();
        // Taken before the test makes anything, so the snapshot covers only older objects and the
        // test's own stay collectable.
        keep = std::make_unique<KeepExistingObjects>();
    }
    void TearDown() override
    {
        // IDs of objects that a collection already deleted find nothing and are skipped, so a test
        // may list objects it expects to lose.
        for (int32_t id : made)
            if (Object* object = GetObjectTable()->Find(id))
            {
                // A game object goes with its components.
                if (object->IsDerivedFrom(&TypeRecords::GameObject))
                    DestroyGameObjectHierarchy(static_cast<GameObject&>(*object));
                else
                    DestroySingleObject(object);
            }
        keep.reset();
    }

    // The new object is recorded by ID for TearDown. The returned reference is valid only until a
    // collection deletes the object, so a test that needs it afterwards takes the ID first.
    template <class T> T& Make()
    {
        T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(object->GetInstanceID());
        return *object;
    }

    // Runs a collection with the console captured; returns its lines.
    std::vector<std::string> Collect(bool scanManaged = false)
    {
        LogCapture capture;
        UnloadUnusedAssets(scanManaged);
        std::vector<std::string> lines;
        for (const LogCapture::Line& line : capture.lines)
            lines.push_back(line.text);
        return lines;
    }

    std::unique_ptr<KeepExistingObjects> keep;
    std::vector<int32_t> made;
};

// A graph of assets: each node references the listed nodes; "never" nodes
// carry the hide flag that keeps them; "noTraverse" nodes are PreloadData,
// whose references are not followed.
struct Node
{
    bool noTraverse;
    bool never;
    std::vector<int> references;
};

struct GraphCase
{
    const char* name;
    std::vector<Node> nodes;
    std::vector<bool> alive;
};

class UnloadUnusedAssetsGraphTest : public UnloadUnusedAssetsTest, public testing::WithParamInterface<GraphCase>
{
};

// Builds the graph in two passes, collects, and compares each node with its expected fate. The
// objects are made first because a node may reference a later one, or two nodes each other.
TEST_P(UnloadUnusedAssetsGraphTest, KeepsWhatTheRootsReachAndDeletesTheRest)
{
    const GraphCase& c = GetParam();
    std::vector<Object*> objects;
    for (const Node& node : c.nodes)
    {
        Object* object =
            node.noTraverse ? static_cast<Object*>(&Make<PreloadData>()) : static_cast<Object*>(&Make<RefAsset>());
        if (node.never)
            object->SetHideFlags(32);
        objects.push_back(object);
    }
    for (size_t i = 0; i < c.nodes.size(); ++i)
        for (int target : c.nodes[i].references)
        {
            PPtr<Object> reference(objects[target]->GetInstanceID());
            if (c.nodes[i].noTraverse)
                static_cast<PreloadData*>(objects[i])->GetAssets().push_back(reference);
            else
                static_cast<RefAsset*>(objects[i])->m_References.push_back(reference);
        }
    // The pointers in objects may dangle after the collection, so the IDs are copied out
    // beforehand.
    std::vector<int32_t> ids;
    for (Object* object : objects)
        ids.push_back(object->GetInstanceID());

    Collect();
    int deleted = 0;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ(c.alive[i], Alive(ids[i])) << "node " << i;
        deleted += !c.alive[i];
    }
    // The collection's own count must match exactly, which works only because the fixture keeps
    // the older objects from being deleted too.
    EXPECT_EQ(deleted, GetLastUnusedAssetCollectionTimings().deletedCount);
}

// The braces of a node read noTraverse, never, references. In ReachedNoTraverseIsMarkedNotFollowed
// node 0 is a root and reaches node 1, a PreloadData, which therefore lives; its reference to node
// 2 is not followed, so node 2 goes and one deletion is counted. UnreferencedCycleGoes shows that
// two assets holding each other do not count as used.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnloadUnusedAssetsGraphTest,
    testing::Values(
        GraphCase{"UnreferencedChainGoesTogether", {{false, false, {1}}, {false, false, {}}}, {false, false}},
        GraphCase{"NeverUnloadKeepsWhatItReaches",
                  {{false, true, {1}}, {false, false, {2}}, {false, false, {}}, {false, false, {}}},
                  {true, true, true, false}},
        GraphCase{"NoTraverseRootIsNotFollowed", {{true, true, {1}}, {false, false, {}}}, {true, false}},
        GraphCase{"ReachedNoTraverseIsMarkedNotFollowed",
                  {{false, true, {1}}, {true, false, {2}}, {false, false, {}}},
                  {true, true, false}},
        GraphCase{"UnreferencedCycleGoes", {{false, false, {1}}, {false, false, {0}}}, {false, false}},
        GraphCase{
            "SharedTargetKeptOnce", {{false, true, {2}}, {false, true, {2}}, {false, false, {}}}, {true, true, true}}),
    [](const testing::TestParamInfo<GraphCase>& info) { return info.param.name; });

// Nothing references the game object, and it survives with its transform because scene objects are
// roots. The loose asset is the control: its deletion proves that the collection did run.
TEST_F(UnloadUnusedAssetsTest, SceneHierarchiesAreNeverCollected)
{
    GameObject* gameObject = CreateGameObject("kept", "Transform", nullptr);
    ASSERT_NE(nullptr, gameObject);
    const int32_t gameObjectID = gameObject->GetInstanceID();
    made.push_back(gameObjectID);
    const int32_t transformID = gameObject->GetComponentPtrAtIndex(0)->GetInstanceID();
    const int32_t assetID = Make<RefAsset>().GetInstanceID();
    Collect();
    EXPECT_TRUE(Alive(gameObjectID));
    EXPECT_TRUE(Alive(transformID));
    EXPECT_FALSE(Alive(assetID));
}

TEST_F(UnloadUnusedAssetsTest, APersistentHierarchyIsReachedThroughItsGameObjectsAndTransforms)
{
    // root asset -> parent game object -> its transform -> child transform -> child game object
    GameObject* parent = CreateGameObject("parent", "Transform", nullptr);
    GameObject* child = CreateGameObject("child", "Transform", nullptr);
    const int32_t parentID = parent->GetInstanceID();
    const int32_t childID = child->GetInstanceID();
    // Only the parent is listed for TearDown, since the child goes with the hierarchy it is
    // attached to.
    made.push_back(parentID);
    child->GetTransformPtr()->SetParent(parent->GetTransformPtr());
    // Persistent objects are not roots by themselves, so from here on the hierarchy lives only
    // through the reference held by root.
    for (GameObject* gameObject : {parent, child})
    {
        gameObject->SetIsPersistent(true);
        gameObject->GetTransformPtr()->SetIsPersistent(true);
    }
    const int32_t childTransformID = child->GetTransformPtr()->GetInstanceID();
    RefAsset& root = Make<RefAsset>();
    root.SetHideFlags(32);
    root.m_References.push_back(PPtr<Object>(parentID));

    Collect();
    EXPECT_TRUE(Alive(parentID));
    EXPECT_TRUE(Alive(childTransformID));
    EXPECT_TRUE(Alive(childID));
    for (GameObject* gameObject : {parent, child})
    {
        gameObject->SetIsPersistent(false);
        gameObject->GetTransformPtr()->SetIsPersistent(false);
    }
}

// The same object goes through two collections, first with its slot filled and then with the slot
// cleared, so its survival can only come from the slot.
TEST_F(UnloadUnusedAssetsTest, GameManagersInTheGlobalSlotsAreRoots)
{
    // The test overwrites this slot and leaves it null, so it must start out empty or a real
    // manager would be lost.
    ASSERT_EQ(nullptr, GetGameManager(kManagerTagManager));
    TagManager& tags = Make<TagManager>();
    const int32_t id = tags.GetInstanceID();
    SetGameManager(kManagerTagManager, &tags);
    Collect();
    EXPECT_TRUE(Alive(id));
    SetGameManager(kManagerTagManager, nullptr);
    Collect();
    EXPECT_FALSE(Alive(id));
}

// The load names the first asset by ID alone, and that is enough to keep it; the second asset,
// made the same way but not named, goes.
TEST_F(UnloadUnusedAssetsTest, ObjectsOfQueuedLoadsAreRoots)
{
    const int32_t wanted = Make<RefAsset>().GetInstanceID();
    const int32_t other = Make<RefAsset>().GetInstanceID();
    LoadOperation* load = CORVA_NEW(LoadOperation, kMemDefault)(kMemDefault);
    load->GetInstanceIDs().push_back(wanted);
    GetPreloadManager().AddOperation(load);
    Collect();
    EXPECT_TRUE(Alive(wanted));
    EXPECT_FALSE(Alive(other));
    DestroyPreloadManager();
    load->Release();
}

TEST_F(UnloadUnusedAssetsTest, ModulesMarkThroughTheEngineCallbackList)
{
    // Static, because a lambda that captures nothing can reach it and still convert to a function
    // pointer.
    static int32_t s_Held = 0;
    RefAsset& held = Make<RefAsset>();
    s_Held = held.GetInstanceID();
    auto mark = [](UnusedAssetMarkingContext& context)
    {
        // Zero, an ID that no object is expected to have, and a repeated ID must all be accepted
        // without disturbing the mark on the held asset.
        MarkInstanceIDAsRoot(context, 0);
        MarkInstanceIDAsRoot(context, 123456789);
        MarkInstanceIDAsRoot(context, s_Held);
        MarkInstanceIDAsRoot(context, s_Held);
    };
    // The plus sign turns the lambda into a function pointer, and converting the same lambda again
    // gives the same pointer, which lets Unregister name the entry.
    EngineCallbacks::Get().unusedAssetMarking.Register(+mark);
    Collect();
    EngineCallbacks::Get().unusedAssetMarking.Unregister(+mark);
    EXPECT_TRUE(Alive(s_Held));
}

// The callback creates an object while marking is under way. The collection must log the
// complaint, carry on, and still delete the asset that was unused from the start.
TEST_F(UnloadUnusedAssetsTest, LoadingDuringMarkingIsReportedAndTheRunCompletes)
{
    static std::vector<int32_t>* s_Made = nullptr;
    s_Made = &made;
    const int32_t unused = Make<RefAsset>().GetInstanceID();
    auto loadDuringMarking = [](UnusedAssetMarkingContext&)
    {
        Object* loaded = CreateObjectFromType(RefAsset::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        s_Made->push_back(loaded->GetInstanceID());
    };
    EngineCallbacks::Get().unusedAssetMarking.Register(+loadDuringMarking);
    const std::vector<std::string> lines = Collect();
    EngineCallbacks::Get().unusedAssetMarking.Unregister(+loadDuringMarking);
    bool reported = false;
    for (const std::string& line : lines)
        reported = reported || line.find("UnloadUnusedAssets incorrect caused some assets to load. This can easily "
                                         "cause deadlocks or crashes.") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_FALSE(Alive(unused));
}

TEST_F(UnloadUnusedAssetsTest, PrintsTheTwoConsoleLines)
{
    Make<RefAsset>();
    Make<RefAsset>();
    const std::vector<std::string> lines = Collect();
    ASSERT_EQ(2u, lines.size());
    // The object count is read after the collection, so the printed number has to leave out the
    // two deleted assets already.
    const std::string expected = "\nUnloading 2 unused Assets to reduce memory usage. Loaded Objects now: " +
                                 std::to_string(GetObjectTable()->GetCount()) + ".\n";
    EXPECT_EQ(expected, lines[0]);
    EXPECT_THAT(lines[1], testing::MatchesRegex("Total: [0-9.]+ ms \\(FindLiveObjects: [0-9.]+ ms "
                                                "CreateObjectMapping: [0-9.]+ ms MarkObjects: [0-9.]+ ms  "
                                                "DeleteObjects: [0-9.]+ ms\\)\n\n"));
}

TEST_F(UnloadUnusedAssetsTest, TheNoTraverseSetCoversEveryIndexOfTheRegistry)
{
    EXPECT_TRUE(IsGarbageCollectorNoTraverseType(TypeRecords::PreloadData.runtimeTypeIndex));
    EXPECT_TRUE(IsGarbageCollectorNoTraverseType(TypeRecords::ResourceManager.runtimeTypeIndex));
    EXPECT_FALSE(IsGarbageCollectorNoTraverseType(RefAsset::GetTypeStatic()->runtimeTypeIndex));
    EXPECT_FALSE(IsGarbageCollectorNoTraverseType(kRuntimeTypeArrayCapacity - 1));
    EXPECT_FALSE(IsGarbageCollectorNoTraverseType(kRuntimeTypeIndexUnassigned));
}

std::vector<int32_t> s_TornDown;

// Four fates are compared in one collection: the attached behaviour, the attached component and
// the loose component stay, and the loose behaviour is deleted after its teardown callback has run
// once.
TEST_F(UnloadUnusedAssetsTest, AttachedBehavioursAndComponentsAreRootsLooseBehavioursGoAfterTheirTeardown)
{
    StandInFactories factories;
    LoadingScriptingServices services = {};
    services.shutdownBehaviour = [](Object& behaviour) { s_TornDown.push_back(behaviour.GetInstanceID()); };
    // The services are a local passed by address, so the pointer is reset to null before the
    // function returns.
    SetLoadingScriptingServices(&services);
    s_TornDown.clear();

    GameObject* gameObject = CreateGameObject("holder", "Transform", nullptr);
    made.push_back(gameObject->GetInstanceID());
    const int32_t attached = AddComponentUnchecked(*gameObject, &TypeRecords::MonoBehaviour)->GetInstanceID();
    const int32_t component = AddComponentUnchecked(*gameObject, &TypeRecords::MeshFilter)->GetInstanceID();
    // Not added to made, because the collection is expected to delete it.
    Object* loose = CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault);
    const int32_t looseID = loose->GetInstanceID();
    Object* looseComponent = CreateObjectFromType(&TypeRecords::MeshFilter, 0, kMemBaseObject, kCreateObjectDefault);
    const int32_t looseComponentID = looseComponent->GetInstanceID();
    made.push_back(looseComponentID);

    Collect(true);
    SetLoadingScriptingServices(nullptr);
    EXPECT_TRUE(Alive(attached));
    EXPECT_TRUE(Alive(component));
    EXPECT_TRUE(Alive(looseComponentID)) << "any non-persistent component is a root";
    EXPECT_FALSE(Alive(looseID));
    EXPECT_EQ(std::vector<int32_t>{looseID}, s_TornDown);
}

// With scan managed a reached behaviour keeps its game object, its script and
// what managed code holds from it; without, its own reference transfer is all
// that counts.
struct ManagedScanLog
{
    std::vector<std::string> calls;
    // Handed over by beginLivenessScan and kept with its context, so that the later scan callbacks
    // can report IDs through it.
    LoadingScriptingServices::MarkInstanceIDs mark = nullptr;
    void* context = nullptr;
    int32_t script = 0;
    int32_t statics = 0;
    int32_t held = 0;
};
ManagedScanLog s_Scan;

class UnloadUnusedAssetsScanTest : public UnloadUnusedAssetsTest, public testing::WithParamInterface<bool>
{
};

// Nothing in the object graph references the script, statics or held assets; only the scripting
// callbacks name them. They must live exactly when the scan is on, while the game object lives in
// both runs.
TEST_P(UnloadUnusedAssetsScanTest, AReachedBehaviourIsWalkedThroughTheLivenessScan)
{
    const bool scanManaged = GetParam();
    StandInFactories factories;
    s_Scan = ManagedScanLog();
    LoadingScriptingServices services = {};
    services.beginLivenessScan = [](LoadingScriptingServices::MarkInstanceIDs mark, void* context)
    {
        s_Scan.calls.push_back("begin");
        s_Scan.mark = mark;
        s_Scan.context = context;
        return true;
    };
    services.scanFromStatics = []
    {
        s_Scan.calls.push_back("statics");
        s_Scan.mark(&s_Scan.statics, 1, s_Scan.context);
    };
    services.scanFromBehaviour = [](Object&)
    {
        s_Scan.calls.push_back("behaviour");
        s_Scan.mark(&s_Scan.held, 1, s_Scan.context);
    };
    services.endLivenessScan = [] { s_Scan.calls.push_back("end"); };
    services.getBehaviourScript = [](Object&) { return s_Scan.script; };
    SetLoadingScriptingServices(&services);
    auto modules = [](UnusedAssetMarkingContext&) { s_Scan.calls.push_back("modules"); };
    EngineCallbacks::Get().unusedAssetMarking.Register(+modules);

    GameObject* gameObject = CreateGameObject("loaded", "Transform", nullptr);
    const int32_t gameObjectID = gameObject->GetInstanceID();
    made.push_back(gameObjectID);
    Corva::Component* behaviour = AddComponentUnchecked(*gameObject, &TypeRecords::MonoBehaviour);
    std::vector<Object*> loaded = {gameObject, gameObject->GetTransformPtr(), behaviour};
    for (Object* object : loaded)
        object->SetIsPersistent(true);
    RefAsset& root = Make<RefAsset>();
    root.SetHideFlags(32);
    root.m_References.push_back(PPtr<Object>(behaviour->GetInstanceID()));
    s_Scan.script = Make<RefAsset>().GetInstanceID();
    s_Scan.statics = Make<RefAsset>().GetInstanceID();
    s_Scan.held = Make<RefAsset>().GetInstanceID();

    Collect(scanManaged);
    EngineCallbacks::Get().unusedAssetMarking.Unregister(+modules);
    SetLoadingScriptingServices(nullptr);
    // Asserted rather than expected, because the loop below writes through the pointers in loaded.
    ASSERT_TRUE(Alive(gameObjectID));
    for (Object* object : loaded)
        object->SetIsPersistent(false);
    EXPECT_EQ(scanManaged, Alive(s_Scan.script));
    EXPECT_EQ(scanManaged, Alive(s_Scan.statics));
    EXPECT_EQ(scanManaged, Alive(s_Scan.held));
    // The order matters: module callbacks run between begin and the scan of statics, the behaviour
    // is scanned when it is reached, and end comes last. Without the scan the modules are still
    // called.
    if (scanManaged)
        EXPECT_EQ((std::vector<std::string>{"begin", "modules", "statics", "behaviour", "end"}), s_Scan.calls);
    else
        EXPECT_EQ(std::vector<std::string>{"modules"}, s_Scan.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnloadUnusedAssetsScanTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "ScanManaged" : "WithoutScan"; });

// A fresh process holds no objects at all: the collection then has no
// candidates, and marking by ID must still find an (empty) map to look in.
TEST(UnloadUnusedAssetsEmptyTest, ACollectionWithoutCandidatesMarksSafely)
{
    // The parent process returns here, and the checks below run only in the child, where the
    // object count is really 0.
    if (testing_child::DelegateToChild({}))
        return;
    EnsureRegistered();
    ASSERT_EQ(0u, GetObjectTable()->GetCount());
    auto mark = [](UnusedAssetMarkingContext& context)
    {
        // None of these IDs belongs to an object, the table being empty, so each must be passed
        // over; positive and negative values are both tried.
        for (int32_t id : {2, -2, 4, 123456})
            MarkInstanceIDAsRoot(context, id);
    };
    EngineCallbacks::Get().unusedAssetMarking.Register(+mark);
    LogCapture capture;
    UnloadUnusedAssets(false);
    EngineCallbacks::Get().unusedAssetMarking.Unregister(+mark);
    EXPECT_EQ(0, GetLastUnusedAssetCollectionTimings().deletedCount);
    EXPECT_NE(std::string::npos, capture.Text().find("Unloading 0 unused Assets")) << capture.Text();
}
} // namespace
