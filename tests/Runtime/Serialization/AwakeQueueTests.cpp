/*
 * Checks which bucket LoadedObjectQueue puts an object into and in what order the after-load calls
 * are then made, for files loaded whole and for queues filled by hand. The tests steer it through
 * a scripting interface of their own: s_QueueIndex picks the bucket for a class, and an Ordered
 * object's m_Order gives its place among scripts. The fixture's recorders note each call, and the
 * tests compare them with an order worked out by hand. A class has to be entered in s_QueueIndex
 * before its objects are added or loaded.
 */
#include "Runtime/Serialization/LoadedObjectQueue.h"

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace PersistenceTest;

namespace
{
// The tests' scripting layer: a queue index per class and an order per object.
std::map<const TypeRecord*, int32_t> s_QueueIndex;

int32_t TestQueueIndex(const TypeRecord* type)
{
    std::map<const TypeRecord*, int32_t>::const_iterator found = s_QueueIndex.find(type);
    // A class without an entry is reported as not configured, which leaves the choice to the
    // queue's own rules.
    return found != s_QueueIndex.end() ? found->second : kNoConfiguredQueueIndex;
}

int32_t TestExecutionOrder(Object* object)
{
    Ordered* ordered = dynamic_cast<Ordered*>(object);
    // Objects of other classes count as order 0, level with an Ordered whose order is 0.
    return ordered != nullptr ? ordered->m_Order : 0;
}

class AwakeQueueTest : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // The map outlives a test, so mappings from the one before would otherwise steer this one.
        s_QueueIndex.clear();
        ScriptingLoadInterface scripting;
        scripting.getClassQueueIndex = &TestQueueIndex;
        scripting.getExecutionOrder = &TestExecutionOrder;
        scripting.exchangeThreadContext = &ExchangeTestContext;
        SetScriptingLoadInterface(scripting);
    }
};

TEST_F(AwakeQueueTest, TheScriptingLayersConfiguredIndexComesFirst)
{
    // Nothing is configured yet, so these are the queue's own choices: 7 for the plain asset and
    // 12 for a component.
    EXPECT_EQ(7, LoadedObjectQueue::GetBucketIndex(Asset::GetTypeStatic()));
    EXPECT_EQ(12, LoadedObjectQueue::GetBucketIndex(&TypeRecords::Corva_Component));
    s_QueueIndex[&TypeRecords::Mesh] = 6;
    s_QueueIndex[&TypeRecords::Camera] = 16; // none
    s_QueueIndex[&TypeRecords::Shader] = 99; // not a bucket
    // Mesh takes its configured 6. The 16 and 99 set for Camera and Shader are not taken up, so
    // Camera lands in the component's 12 and Shader in 4.
    EXPECT_EQ(6, LoadedObjectQueue::GetBucketIndex(&TypeRecords::Mesh));
    EXPECT_EQ(12, LoadedObjectQueue::GetBucketIndex(&TypeRecords::Camera));
    EXPECT_EQ(4, LoadedObjectQueue::GetBucketIndex(&TypeRecords::Shader));
}

TEST_F(AwakeQueueTest, ALoadWakesBucketByBucketInAscendingInstanceIDs)
{
    s_QueueIndex[Ordered::GetTypeStatic()] = LoadedObjectQueue::kGameObjectBucket;
    SerializedFileWriter writer;
    // Identifiers interleave the classes; there are enough to leave the
    // table's own order behind.
    for (int i = 1; i <= 24; ++i)
    {
        // Of the 24 objects, the 8 at multiples of 3 are Ordered and go to the game-object bucket;
        // the other 16 are assets.
        if (i % 3 == 0)
            writer.AddObject(Make<Ordered>(), i);
        else
            writer.AddObject(Make<Asset>(), i);
    }
    const std::string path = Write(writer, "awake.assets");
    // A recognisable non-null value that this test only compares, to see it cleared during the
    // calls and back afterwards.
    g_ScriptingContext = reinterpret_cast<void*>(0x5C);
    ASSERT_EQ(0, Manager().LoadFileCompletelySync(path.c_str()));

    std::vector<int32_t> expected;
    // Pass 0 adds identifiers 3, 6 up to 24, and pass 1 the rest: 1, 2, 4, 5 up to 23. Within a
    // pass the identifiers rise, and the instance IDs are expected to rise with them.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= 24; ++i)
            if ((i % 3 == 0) == (pass == 0))
                expected.push_back(IDOf(path, i));
    EXPECT_EQ(expected, AfterLoadOrder());
    for (size_t i = 0; i < g_AfterLoadCalls.size(); ++i)
    {
        EXPECT_EQ(3, g_AfterLoadCalls[i].second);
        // The first 8 calls belong to the Ordered objects. The restriction flags read 4 during
        // those and 0 from the ninth on, so they are lifted between buckets and not just at the
        // end.
        const bool gameObjectBucket = i < 8;
        EXPECT_EQ(gameObjectBucket ? 4u : 0u, g_AfterLoadRestrictionFlags[i]) << i;
        EXPECT_EQ(nullptr, g_AfterLoadContexts[i]) << "the scripting context is cleared";
    }
    EXPECT_EQ(reinterpret_cast<void*>(0x5C), g_ScriptingContext) << "and restored";
    EXPECT_EQ(0u, GetCallbackRestrictionFlags());
}

TEST_F(AwakeQueueTest, ScriptsOfALoadWakeLastLowerIDFirst)
{
    s_QueueIndex[Ordered::GetTypeStatic()] = LoadedObjectQueue::kScriptBucket;
    SerializedFileWriter writer;
    writer.AddObject(Make<Ordered>(), 1);
    writer.AddObject(Make<Asset>(), 2);
    writer.AddObject(Make<Ordered>(), 3);
    const std::string path = Write(writer, "scripts.assets");
    ASSERT_EQ(0, Manager().LoadFileCompletelySync(path.c_str()));
    // The asset at 2 goes first although a script sits at 1, since the bucket counts before the
    // ID. The two scripts have equal orders and follow by rising ID.
    EXPECT_EQ((std::vector<int32_t>{IDOf(path, 2), IDOf(path, 1), IDOf(path, 3)}), AfterLoadOrder());
}

TEST_F(AwakeQueueTest, InstantiatedScriptsWakeByExecutionOrderHigherIDFirstOnTies)
{
    s_QueueIndex[Ordered::GetTypeStatic()] = LoadedObjectQueue::kScriptBucket;
    LoadedObjectQueue queue(kMemTempAlloc);
    std::vector<Ordered*> scripts;
    // Three equal orders test the ties. The expected sequence is -1, then 0, then the three fives
    // in the order they were made, as IDs fall with each object made.
    for (int32_t order : {5, -1, 5, 0, 5})
    {
        Ordered& script = Make<Ordered>();
        script.m_Order = order;
        scripts.push_back(&script);
    }
    Asset& early = Make<Asset>();
    Asset& late = Make<Asset>();
    // The class is remapped between the two calls to Add, so the two assets land in different
    // buckets. This works because the bucket is chosen when an object is added, not when the queue
    // wakes.
    s_QueueIndex[Asset::GetTypeStatic()] = LoadedObjectQueue::kTransformBucket;
    queue.Add(&early);
    s_QueueIndex[Asset::GetTypeStatic()] = 7;
    queue.Add(&late);
    for (Ordered* script : scripts)
        queue.Add(script);

    queue.AwakeAll(4, true);
    // Run-time IDs fall: the first script made has the highest ID.
    const std::vector<int32_t> expected = {early.GetInstanceID(),       late.GetInstanceID(),
                                           scripts[1]->GetInstanceID(), scripts[3]->GetInstanceID(),
                                           scripts[0]->GetInstanceID(), scripts[2]->GetInstanceID(),
                                           scripts[4]->GetInstanceID()};
    EXPECT_EQ(expected, AfterLoadOrder());
    for (const std::pair<int32_t, int32_t>& call : g_AfterLoadCalls)
        EXPECT_EQ(4, call.second);
    // Game objects and transforms are checked before everything else, then bucket by bucket.
    EXPECT_EQ(expected, g_ConsistencyChecks);

    // The same queue is woken a second time and gives the same order, so waking does not use it
    // up. The recorders are emptied first, or the new calls would be appended to the old ones.
    g_AfterLoadCalls.clear();
    g_ConsistencyChecks.clear();
    queue.AwakeAll(8, false);
    EXPECT_EQ(expected, AfterLoadOrder());
    EXPECT_TRUE(g_ConsistencyChecks.empty());
}

// The first after-load call (bucket 0) destroys the victim, which must not be
// touched after: neither called nor, when it is a script, asked for its order
// when the scripts' bucket is sorted.
TEST_F(AwakeQueueTest, AnObjectDestroyedByAnEarlierCallIsSkipped)
{
    for (const bool victimIsScript : {false, true})
    {
        SCOPED_TRACE(victimIsScript ? "a script destroyed by an earlier bucket" : "an asset");
        s_QueueIndex.clear();
        Object* destroyer = nullptr;
        Object* victim = nullptr;
        Object* survivor = nullptr;
        if (victimIsScript)
        {
            s_QueueIndex[Asset::GetTypeStatic()] = 0;
            s_QueueIndex[Ordered::GetTypeStatic()] = LoadedObjectQueue::kScriptBucket;
            destroyer = &Make<Asset>();
            victim = &Make<Ordered>();
            survivor = &Make<Ordered>();
        }
        else
        {
            s_QueueIndex[Ordered::GetTypeStatic()] = 0;
            destroyer = &Make<Ordered>();
            victim = &Make<Asset>();
            survivor = &Make<Asset>();
        }
        LoadedObjectQueue queue(kMemTempAlloc);
        // The destroyer is added last on purpose: bucket 0 still makes it the first to wake, while
        // the victim is already waiting in a later bucket.
        queue.Add(victim);
        queue.Add(survivor);
        queue.Add(destroyer);
        // Noted now because the pointer must not be used once the victim is destroyed.
        const int32_t victimID = victim->GetInstanceID();

        ScriptingLoadInterface scripting = GetScriptingLoadInterface();
        static int32_t s_Victim = 0;
        // Assigned on each pass, since the initialiser of a static runs only once. It is static so
        // that the lambda, which has no captures, can reach it.
        s_Victim = victimID;
        scripting.exchangeThreadContext = [](void* context) -> void*
        {
            // A null context means that the queue is clearing it around its calls, which is the
            // moment used for the destruction. Setting the ID to 0 afterwards makes it happen
            // once.
            if (context == nullptr && s_Victim != 0)
            {
                DestroySingleObject(GetObjectTable()->Find(s_Victim));
                s_Victim = 0;
            }
            return ExchangeTestContext(context);
        };
        SetScriptingLoadInterface(scripting);
        g_AfterLoadCalls.clear();
        queue.AwakeAll(4, false);
        m_Made.erase(std::find(m_Made.begin(), m_Made.end(), victimID));
        // The survivor shares the victim's class and bucket, so its call shows that just the
        // destroyed object is passed over and the bucket carries on.
        EXPECT_EQ((std::vector<int32_t>{destroyer->GetInstanceID(), survivor->GetInstanceID()}), AfterLoadOrder());
    }
}
} // namespace
