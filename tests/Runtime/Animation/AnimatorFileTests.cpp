/*
 * Takes a small scene through a full round trip for each byte order: build the objects, write them
 * to memory, destroy them, load the bytes back and compare. The fixture supplies the file system
 * and the async read manager, while the persistent manager is started and cleaned up inside each
 * round. The local ids 1 to 4 tie the halves together, since the order in which the writer gets
 * the objects is the order in which the loaded ids are read.
 */
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

namespace AnimatorTests
{
namespace
{
class AnimatorFileTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        // Teardown mirrors SetUp in reverse: the read manager was created after the file system
        // and goes before it.
        DestroyAsyncReadManager();
        DestroyFileSystem();
        AnimatorTest::TearDown();
    }
};
} // namespace

// A scene written by the data builder's writer, in both byte orders: a game
// object with an Animator that references an Avatar of the same file. Read
// and woken as a scene loads, the fields come back and the animator binds
// the avatar's own constant.
TEST_F(AnimatorFileTest, AWrittenSceneLoadsTheAnimatorWithItsAvatar)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        GameObject& object = NewObject("Walker");
        Animator* written = static_cast<Animator*>(AddComponent(object, &TypeRecords::Animator));
        Avatar* avatar =
            static_cast<Avatar*>(CreateObjectFromType(&TypeRecords::Avatar, 0, kMemBaseObject, kCreateObjectDefault));
        avatar->SetName("Body");
        dynamic_array<AvatarNode> nodes(kMemDynamicArray);
        // Node 0 keeps its default path and acts as the parent of "Hips".
        nodes.resize(2);
        nodes[1].m_Path = "Hips";
        nodes[1].m_ParentIndex = 0;
        avatar->SetNodes(nodes, -1);
        // The reference is held by instance id, and the avatar is written to the same file below,
        // so the loaded animator can resolve it to the loaded copy.
        written->SetAvatarReference(avatar->GetInstanceID());
        written->SetCullingMode(Animator::kCullTransformWrites);
        written->SetUpdateMode(Animator::kUpdateWithFixedStep);
        written->SetApplyRootMotion(true);
        written->SetAllowConstantClipSamplingOptimization(false);

        SerializedFileWriterSettings settings;
        settings.bigEndian = bigEndian;
        SerializedFileWriter writer(settings);
        // The order here must match the locals array below: ids[0] becomes the game object, ids[1]
        // its transform, ids[2] the animator and ids[3] the avatar.
        writer.AddObject(object, 1);
        writer.AddObject(*object.GetTransformPtr(), 2);
        writer.AddObject(*written, 3);
        writer.AddObject(*avatar, 4);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        // The stored layout is the class's.
        const SerializedFileWriter::Type* animatorType = nullptr;
        // Without a match the pointer stays null and the assertion ends the test before the tree
        // is read.
        for (const SerializedFileWriter::Type& type : writer.GetTypes())
            if (type.classID == 95)
                animatorType = &type;
        ASSERT_NE(animatorType, nullptr);
        ASSERT_NE(animatorType->tree, nullptr);
        EXPECT_EQ(animatorType->tree->Root().Node().m_Version, 3);
        EXPECT_EQ(animatorType->tree->Root().FindByPath("m_HasTransformHierarchy").Node().m_MetaFlag & 0x800000u,
                  0x800000u);
        // The originals go before the load, so the objects checked later can only come from the
        // file. The avatar is no component of the object and needs its own destruction.
        DestroyGameObjectsRootsFirst({object.GetInstanceID()});
        DestroySingleObject(avatar);

        const FuzzInputFile input("mem:/animation/walker.level", bytes.data(), bytes.size());
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        const int64_t locals[] = {1, 2, 3, 4};
        std::vector<int32_t> ids(4, 0);
        // The lock spans both the load and the extraction; registering, mending and waking then
        // work on the queue after it is released.
        persistent.Lock();
        persistent.LoadFileCompletely(input.GetPath(), locals, ids.data(), 4, true, nullptr);
        LoadedObjectQueue queue(kMemTempAlloc);
        persistent.ExtractThreadedObjects(ids.data(), 4, queue);
        persistent.Unlock();
        queue.RegisterAllInIDMap();
        persistent.MendTransformLinks(queue);
        queue.AwakeAsLoaded();
        Animator* loaded = dynamic_cast<Animator*>(GetObjectTable()->Find(ids[2]));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetCullingMode(), Animator::kCullTransformWrites);
        EXPECT_EQ(loaded->GetUpdateMode(), Animator::kUpdateWithFixedStep);
        EXPECT_TRUE(loaded->GetApplyRootMotion());
        EXPECT_FALSE(loaded->GetAllowConstantClipSamplingOptimization());
        const Avatar* loadedAvatar = loaded->GetAvatarReference().Resolve();
        ASSERT_NE(loadedAvatar, nullptr);
        EXPECT_STREQ(loadedAvatar->GetName(), "Body");
        EXPECT_TRUE(loaded->GetAvatarBinding().built);
        EXPECT_FALSE(loaded->GetAvatarBinding().ownsConstant);
        // Pointer equality together with ownsConstant being false shows that the binding borrows
        // the avatar's data and makes no copy.
        EXPECT_EQ(loaded->GetAvatarBinding().constant, loadedAvatar->GetAsset());
        // The animator goes with its object before the avatar, because its binding still points
        // into the avatar's asset.
        if (GameObject* loadedObject = dynamic_cast<GameObject*>(GetObjectTable()->Find(ids[0])))
            DestroyGameObjectsRootsFirst({loadedObject->GetInstanceID()});
        if (Object* other = GetObjectTable()->Find(ids[3]))
            DestroySingleObject(other);
        // The second round loads the same path through a new manager, so the stream and the
        // manager must both be gone by then.
        persistent.CloseStream(input.GetPath(), true);
        CleanupPersistentManager();
    }
}
} // namespace AnimatorTests
