/*
 * Checks the order in which loaded objects are woken. A LoadedObjectQueue sorts added objects into
 * numbered buckets by class, and AwakeAll works through the buckets from the lowest up. The second
 * test reads the outcome from the events that its recorder components leave behind.
 */
#include "Runtime/Serialization/LoadedObjectQueue.h"

#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"

namespace
{
using Events = std::vector<std::string>;

class LoadedObjectQueueTest : public GameObjectTest
{
};

TEST_F(LoadedObjectQueueTest, ClassesGoToTheirBuckets)
{
    // A lower number wakes earlier: managers, then game objects, then transforms, with
    // MonoBehaviour last of those listed. Different classes may share a bucket, as Mesh and
    // TextAsset do.
    const struct
    {
        const TypeRecord* type;
        int bucket;
    } cases[] = {
        {&TypeRecords::GameManager, 0}, {&TypeRecords::TimeManager, 0},    {&TypeRecords::LevelGameManager, 0},
        {&TypeRecords::GameObject, 1},  {&TypeRecords::Transform, 2},      {&TypeRecords::UI_RectTransform, 2},
        {&TypeRecords::Texture2D, 3},   {&TypeRecords::Cubemap, 3},        {&TypeRecords::Shader, 4},
        {&TypeRecords::Material, 5},    {&TypeRecords::Mesh, 7},           {&TypeRecords::TextAsset, 7},
        {&TypeRecords::Rigidbody, 9},   {&TypeRecords::Rigidbody2D, 9},    {&TypeRecords::BoxCollider2D, 11},
        {&TypeRecords::Collider2D, 11}, {&TypeRecords::BoxCollider, 12},   {&TypeRecords::Camera, 12},
        {&TypeRecords::Animator, 13},   {&TypeRecords::MonoBehaviour, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadedObjectQueue::GetBucketIndex(c.type), c.bucket) << c.type->className;
}

TEST_F(LoadedObjectQueueTest, AwakeningGoesBucketByBucketAndSkipsDestroyedObjects)
{
    GameObject& gameObject = Track(NewLooseGameObject("q"));
    TestRecorder& first = static_cast<TestRecorder&>(NewLooseComponent(gameObject, &g_TestRecorderType));
    TestRecorder& second = static_cast<TestRecorder&>(NewLooseComponent(gameObject, &g_TestRecorderType));
    first.hook = [&](TestRecorder& self, const std::string& event)
    {
        if (event == "AfterLoad")
        {
            self.hook = nullptr;
            DestroyObjectChecked(&second);
        }
    };
    {
        LoadedObjectQueue queue(kMemTempAlloc);
        // Added in the reverse of the waking order, so only the buckets can bring the game object
        // and the transform ahead of the recorders.
        queue.Add(&first);
        queue.Add(&second);
        queue.Add(&TransformOf(gameObject));
        queue.Add(&gameObject);
        EXPECT_EQ(queue.GetBucket(LoadedObjectQueue::GetBucketIndex(&g_TestRecorderType)).size(), 2u);
        EXPECT_EQ(queue.GetBucket(1).size(), 1u);
        // Both recorders are checked for consistency before the first gets AfterLoad, and the 4
        // passed here comes back in that event.
        queue.AwakeAll(4, true);
    }
    // The second recorder was destroyed by the first one's call and is not woken.
    EXPECT_EQ(TestEvents(), (Events{"CheckConsistency:q", "CheckConsistency:q", "AfterLoad:q:4", "WillDestroy:q",
                                    "OnDidRemoveComponent:q:TestRecorder", "Destroy:TestRecorder"}));
    // The game object and the transform woke before the components.
    EXPECT_NE(TransformOf(gameObject).GetHierarchy(), nullptr);
    // The transform and the first recorder are left.
    EXPECT_EQ(gameObject.GetComponentCount(), 2);
}
} // namespace
