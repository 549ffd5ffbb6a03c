/*
 * Writes small serialized files holding an animated game object, loads files back through the
 * persistent manager and checks what the component and its clips became. AnimationFile builds the
 * objects around the component, and a callback supplies object 3, either as the live Animation or
 * as a StoredAnimation whose fields give older or damaged layouts. ExerciseSerializedFileReader
 * gets the bytes intact, altered and cut short, while the checks of single values mostly read
 * files kept in the corpus folder. Loads through WithAnimation end in DestroyLoaded, which must
 * close the stream and shut the manager down before the in-memory file goes out of scope.
 */
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Animation/AnimationComponentTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

using namespace AnimationTests;

namespace
{
// Has the two fields of an object reference without needing an object, so a file can name
// identifiers that do not exist in it. The type name is a template argument, so references to
// different classes are different types with their own GetTypeString.
template <const char* TypeName> struct StoredReference
{
    // File 0 is the file itself: {0, 4} names the object with identifier 4 in the same file as the
    // Animation.
    int32_t fileID = 0;
    int64_t pathID = 0;
    static const char* GetTypeString() { return TypeName; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};
// A template argument of pointer type may not point to a string literal, so the names are arrays
// with static storage.
constexpr char kGameObjectReference[] = "PPtr<GameObject>";
constexpr char kClipReference[] = "PPtr<AnimationClip>";
typedef StoredReference<kClipReference> StoredClipReference;

// An Animation component on game object 1 as older or damaged files hold it.
struct StoredAnimation
{
    // Decides which fields Transfer writes: 2 or lower gives the visibility flag, 3 or higher the
    // culling type. The two never appear together.
    int32_t version = 3;
    StoredReference<kGameObjectReference> gameObject{0, 1};
    uint8_t enabled = 1;
    StoredClipReference defaultClip{0, 4};
    std::vector<StoredClipReference> clips{{0, 4}, {0, 5}};
    int32_t wrapMode = 2;
    // The two field names are data, so that a file can carry other names for the same values in
    // the same order.
    const char* visibleName = "m_AnimateOnlyIfVisible";
    bool animateOnlyIfVisible = true;
    bool playAutomatically = true;
    const char* physicsName = "m_AnimatePhysics";
    bool animatePhysics = false;
    int32_t cullingType = 0;

    static const char* GetTypeString() { return "Animation"; }
    // AddStored runs this twice, once to describe the layout and once to write the bytes. Both
    // passes must see the same version, names and order, or the type tree would not fit the data.
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // Pads after the one-byte flag so that the reference behind it starts aligned. The bools
        // further down share one Align at their end.
        transfer.Align();
        transfer.Transfer(defaultClip, "m_Animation");
        transfer.Transfer(clips, "m_Animations");
        transfer.Transfer(wrapMode, "m_WrapMode");
        // Sits ahead of the shared Align, so version 2 has three bools in a row here and version 3
        // has two.
        if (version <= 2)
            transfer.Transfer(animateOnlyIfVisible, visibleName);
        transfer.Transfer(playAutomatically, "m_PlayAutomatically");
        transfer.Transfer(animatePhysics, physicsName);
        transfer.Align();
        // With version 2 the member's value is ignored, and the loader has to derive a culling
        // type from the visibility flag.
        if (version >= 3)
            transfer.Transfer(cullingType, "m_CullingType");
    }
};

// Files of a game object (1), its Transform (2), an Animation (3) and the
// legacy clips Walk (4, with an event) and Run (5). Loaded as assets: read,
// repaired and destroyed, never activated.
class AnimationCorpusTest : public AnimationComponentTest
{
protected:
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        // The file system comes up before the read manager and goes down after it. TearDown
        // mirrors this order, with the base fixture outermost.
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
        AnimationComponentTest::TearDown();
    }

    static std::filesystem::path CorpusFolder()
    {
        return std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus";
    }
    // Returns an empty vector when the file cannot be opened, without reporting it; WithAnimation
    // turns that into a failure. Binary mode keeps the platform from translating line ends, which
    // would change the bytes.
    static std::vector<uint8_t> ReadCorpusFile(const std::string& name)
    {
        std::ifstream in(CorpusFolder() / name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Turns the stored fields into a raw object with its own type tree: Transfer runs first over
    // the tree builder, then over the stream writer. The stream is given no byte order, so this
    // belongs with files written with the default settings, as its three callers do.
    static void AddStored(SerializedFileWriter& writer, StoredAnimation& stored)
    {
        auto tree = std::make_shared<TypeTree>();
        TypeTreeBuilder builder(*tree, kNoTransferOptions);
        builder.Transfer(stored, "Base");
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter cache(bytes);
        BinaryStreamWriter stream;
        stream.GetCacheWriter().Begin(cache);
        stream.Transfer(stored, "Base");
        // Ends the write, so that bytes holds the whole object before it is copied below.
        stream.GetCacheWriter().CompleteWriting();
        writer.AddRawObject(3, TypeRecords::Animation.persistentTypeID,
                            std::vector<uint8_t>(bytes.begin(), bytes.end()), tree);
    }

    // The object, its clips and whatever add puts in as object 3.
    std::vector<uint8_t> AnimationFile(const std::function<void(SerializedFileWriter&, Animation&)>& add,
                                       bool bigEndian = false)
    {
        // Walk is one second long with an event at 0.5, Run two seconds without one. The load
        // checks rely on Run ending at 2.0 and on the event flag of the first state.
        AnimationClip& walk = NewClip("Walk", 1.0f, {0.5f});
        AnimationClip& run = NewClip("Run", 2.0f);
        run.m_WrapMode = AnimationClip::kWrapLoop;
        Animation& animation = NewAnimation({&walk, &run}, "Walker");
        animation.SetClip(&walk);
        SerializedFileWriterSettings settings;
        settings.bigEndian = bigEndian;
        SerializedFileWriter writer(settings);
        // Identifiers 1, 2, 4 and 5 are fixed in this function, and add must account for 3. The
        // stored references {0, 4} and {0, 5} mean Walk and Run because of these numbers.
        writer.AddObject(animation.GetGameObject(), 1);
        writer.AddObject(*animation.GetGameObject().GetTransformPtr(), 2);
        add(writer, animation);
        writer.AddObject(walk, 4);
        writer.AddObject(run, 5);
        std::vector<uint8_t> bytes;
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns one.
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        return bytes;
    }

    // Pairs each file with its name in the corpus folder. A file added or renamed here has to be
    // written to that folder as well, and the count in EveryAnimationFileOfTheCorpusReplays has to
    // follow.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> WriteCorpus()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        // Sets the values that CurrentFilesLoadAsStoredInBothByteOrders expects back and writes
        // the live component, in both byte orders.
        const auto current = [](SerializedFileWriter& writer, Animation& animation)
        {
            animation.m_WrapMode = AnimationClip::kWrapOnce;
            animation.m_AnimatePhysics = true;
            animation.m_CullingType = 1;
            writer.AddObject(animation, 3);
        };
        files.emplace_back("animation-version3", AnimationFile(current));
        files.emplace_back("animation-version3-big-endian", AnimationFile(current, true));
        files.emplace_back("animation-version2", AnimationFile(
                                                     [](SerializedFileWriter& writer, Animation& animation)
                                                     {
                                                         // The live Animation is not written to this file.
                                                         // Mapping its instance ID to file 0, identifier 3
                                                         // lets the game object's reference to its component
                                                         // lead to the raw object added next.
                                                         writer.AddExternalObject(animation.GetInstanceID(), 0, 3);
                                                         StoredAnimation stored;
                                                         // The file then holds a true visibility flag and no
                                                         // culling type, from which loading has to make
                                                         // culling type 1.
                                                         stored.version = 2;
                                                         AddStored(writer, stored);
                                                     }));
        files.emplace_back("animation-version2-former-names",
                           AnimationFile(
                               [](SerializedFileWriter& writer, Animation& animation)
                               {
                                   writer.AddExternalObject(animation.GetInstanceID(), 0, 3);
                                   StoredAnimation stored;
                                   stored.version = 2;
                                   stored.visibleName = "m_AnimateIfVisible";
                                   stored.physicsName = "m_PlayFixedFrameRate";
                                   stored.animatePhysics = true;
                                   AddStored(writer, stored);
                               }));
        files.emplace_back("animation-bad-values", AnimationFile(
                                                       [](SerializedFileWriter& writer, Animation& animation)
                                                       {
                                                           writer.AddExternalObject(animation.GetInstanceID(), 0, 3);
                                                           StoredAnimation stored;
                                                           // Not a known culling type: it loads as 0, with one
                                                           // warning that names the 7.
                                                           stored.cullingType = 7;
                                                           stored.wrapMode = 3;
                                                           stored.defaultClip = {0, 98};
                                                           // Identifier 99 is not in the file, no file 6 was
                                                           // added to the writer, and object 2 is the
                                                           // Transform. Of the four entries only {0, 5}, Run,
                                                           // gives a state.
                                                           stored.clips = {{0, 99}, {0, 5}, {6, 1}, {0, 2}};
                                                           AddStored(writer, stored);
                                                       }));
        // The live originals are destroyed once their bytes exist, and the list is emptied so that
        // nothing reaches the dead pointers later.
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
        return files;
    }

    // Loads the Animation and the objects around it, hands the component to
    // check, and destroys everything loaded.
    void WithAnimation(const std::string& name, const std::function<void(Animation&)>& check)
    {
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ASSERT_FALSE(bytes.empty()) << name;
        // The manager reads from this in-memory file by its path, so input has to live until
        // DestroyLoaded has closed the stream.
        const FuzzInputFile input("mem:/animation/walker.assets", bytes.data(), bytes.size());
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        std::vector<int32_t> ids;
        // The positions matter below: ids[1] is the Animation and ids[4] the game object, which is
        // loaded last.
        for (int64_t identifier : {2, 3, 4, 5, 1})
            ids.push_back(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), identifier));
        for (int32_t id : ids)
            persistent.LoadObject(id);
        // ADD_FAILURE does not return, and an ASSERT inside check leaves only the callback, so
        // DestroyLoaded runs in either case.
        if (Animation* animation = dynamic_cast<Animation*>(GetObjectTable()->Find(ids[1])))
            check(*animation);
        else
            ADD_FAILURE() << "no Animation in " << name;
        DestroyLoaded(ids, ids[4], input.GetPath());
    }

    // The loaded game object with its components, whatever else was loaded,
    // and the file's stream and the manager.
    static void DestroyLoaded(const std::vector<int32_t>& ids, int32_t gameObjectID, const char* path)
    {
        // Destroying the game object takes its components along. The loop therefore looks each ID
        // up again and destroys just what is left, such as the clips.
        if (Object* gameObject = GetObjectTable()->Find(gameObjectID))
            DestroyObjectChecked(gameObject);
        for (int32_t id : ids)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        GetPersistentManager().CloseStream(path, true);
        CleanupPersistentManager();
    }
};

// Set CORVA_ANIMATION_CORPUS_OUT to a folder to write the files anew.
TEST_F(AnimationCorpusTest, TheWrittenFilesLoadAndSurviveDamage)
{
    // Null in an ordinary run, where nothing is written. std::ofstream creates no folders, so the
    // named one has to exist.
    const char* folder = std::getenv("CORVA_ANIMATION_CORPUS_OUT");
    for (const auto& [name, bytes] : WriteCorpus())
    {
        SCOPED_TRACE(name);
        if (folder != nullptr)
        {
            std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        // Each copy starts from the intact bytes and has one damaged byte, at 0, 37, 74 and so on.
        // XOR with 0xA5 flips four bits, so the byte is sure to change. No result is compared: the
        // reader only has to get through.
        for (size_t i = 0; i < bytes.size(); i += 37)
        {
            std::vector<uint8_t> broken = bytes;
            broken[i] ^= 0xA5;
            ExerciseSerializedFileReader(broken.data(), broken.size());
        }
        // Cuts the file to 0, 211, 422 and more bytes, the empty file included. The full length
        // was read above.
        for (size_t length = 0; length < bytes.size(); length += 211)
            ExerciseSerializedFileReader(bytes.data(), length);
    }
}

// Reads the files as they lie in the folder, not bytes written in the same run, so a change made
// to writer and reader alike still meets the old layout here.
TEST_F(AnimationCorpusTest, EveryAnimationFileOfTheCorpusReplays)
{
    size_t files = 0;
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(CorpusFolder()))
    {
        const std::string name = item.path().filename().string();
        // With position 0, rfind can match only at the start of the name, so this is a prefix test
        // that lets other corpus files pass by.
        if (name.rfind("animation-", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        ++files;
    }
    // Catches a file that was removed as well as one that was added without a change here.
    EXPECT_EQ(5u, files);
}

TEST_F(AnimationCorpusTest, CurrentFilesLoadAsStoredInBothByteOrders)
{
    for (const char* name : {"animation-version3", "animation-version3-big-endian"})
    {
        SCOPED_TRACE(name);
        WithAnimation(name,
                      [](Animation& animation)
                      {
                          EXPECT_EQ(AnimationClip::kWrapOnce, animation.m_WrapMode);
                          EXPECT_TRUE(animation.m_AnimatePhysics);
                          EXPECT_TRUE(animation.m_PlayAutomatically);
                          EXPECT_EQ(1, animation.m_CullingType);
                          // ASSERT leaves just this callback, which is enough to keep the next
                          // line from using a null clip.
                          ASSERT_NE(nullptr, animation.GetClip());
                          EXPECT_EQ(std::string("Walk"), animation.GetClip()->GetName());
                          ASSERT_EQ(2, animation.GetStateCount());
                          EXPECT_EQ((std::vector<std::string>{"Walk", "Run"}), StateNames(animation));
                          const AnimationState& run = *animation.GetStates()[1];
                          EXPECT_EQ(AnimationClip::kWrapLoop, run.GetWrapMode());
                          EXPECT_EQ(2.0f, run.rangeEnd);
                          // State 0 is Walk, whose event at 0.5 sets the flag.
                          EXPECT_TRUE(animation.GetStates()[0]->HasFlag(AnimationState::kClipHasEvents));
                          // Asset objects are never active.
                          EXPECT_FALSE(animation.IsInUpdateList());
                      });
    }
}

// The files hold no culling type, so the 1 can come only from the visibility flag, which is true
// in both. The second file names that flag m_AnimateIfVisible and the physics flag
// m_PlayFixedFrameRate.
TEST_F(AnimationCorpusTest, VersionTwoFilesCullByTheirVisibilityFlag)
{
    WithAnimation("animation-version2",
                  [](Animation& animation)
                  {
                      EXPECT_EQ(1, animation.m_CullingType);
                      EXPECT_FALSE(animation.m_AnimatePhysics);
                      EXPECT_EQ(2u, animation.m_Animations.size());
                  });
    WithAnimation("animation-version2-former-names",
                  [](Animation& animation)
                  {
                      EXPECT_EQ(1, animation.m_CullingType);
                      EXPECT_TRUE(animation.m_AnimatePhysics);
                  });
}

TEST_F(AnimationCorpusTest, DamagedValuesAreReadIntoAUsableComponent)
{
    // Drops earlier reports, so that the single warning expected below belongs to this load.
    reports.clear();
    WithAnimation("animation-bad-values",
                  [this](Animation& animation)
                  {
                      EXPECT_EQ(0, animation.m_CullingType);
                      const std::vector<Report> warnings = ReportsWith("unknown culling type 7");
                      ASSERT_EQ(1u, warnings.size());
                      EXPECT_EQ(animation.GetInstanceID(), warnings[0].instanceID);
                      EXPECT_EQ(nullptr, animation.GetClip());
                      // The default clip names identifier 98, which the file does not have, so
                      // there is nothing to play.
                      EXPECT_FALSE(animation.PlayDefault(0));
                      // Only Run resolves to a clip; the transform is no clip.
                      EXPECT_EQ(1, animation.GetStateCount());
                      EXPECT_EQ((std::vector<std::string>{"Run"}), StateNames(animation));
                  });
}

// Clip 1 refers to clip 2 of its file from an object-reference curve key, the
// curve's binding map and an event, and to an object of no file from a
// second key; loaded through the persistent manager, the first become the
// loaded clip's instance ID and the second none.
TEST_F(AnimationCorpusTest, AClipsReferencesAreFileReferencesInAFile)
{
    // loose is never added to the writer, so a reference to it has no identifier in the file and
    // reads back as none.
    AnimationClip& clip = NewClip("Swap");
    AnimationClip& target = NewClip("Target");
    AnimationClip& loose = NewClip("Loose");
    PPtrCurve swap;
    swap.path = "Body";
    swap.attribute = "m_Sprite";
    swap.classID = &TypeRecords::SpriteRenderer;
    PPtrKeyframe key;
    key.value = PPtr<Object>(&target);
    swap.curve.push_back(key);
    key.time = 0.5f;
    key.value = PPtr<Object>(&loose);
    swap.curve.push_back(key);
    clip.m_PPtrCurves.push_back(swap);
    clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(&target));
    AnimationEvent event = MakeEvent(0.25f);
    event.objectReferenceParameter = PPtr<Object>(&target);
    clip.m_Events.push_back(event);

    SerializedFileWriter writer;
    writer.AddObject(clip, 1);
    writer.AddObject(target, 2);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToMemory(bytes));

    const FuzzInputFile input("mem:/animation/clips.assets", bytes.data(), bytes.size());
    InitPersistentManager();
    PersistentManager& persistent = GetPersistentManager();
    // Instance IDs can be asked for before their objects are loaded, so the expected target ID is
    // known while the target is still only in the file.
    const int32_t loadedClipID = persistent.InstanceIDFromPathAndLocalID(input.GetPath(), 1);
    const int32_t loadedTargetID = persistent.InstanceIDFromPathAndLocalID(input.GetPath(), 2);
    AnimationClip* loaded = dynamic_cast<AnimationClip*>(persistent.LoadObject(loadedClipID));
    ASSERT_NE(nullptr, loaded);
    ASSERT_EQ(1u, loaded->m_PPtrCurves.size());
    ASSERT_EQ(2u, loaded->m_PPtrCurves[0].curve.size());
    EXPECT_EQ(loadedTargetID, loaded->m_PPtrCurves[0].curve[0].value.GetInstanceID());
    EXPECT_EQ(0, loaded->m_PPtrCurves[0].curve[1].value.GetInstanceID());
    ASSERT_EQ(1u, loaded->GetBindingConstant().pptrCurveMapping.size());
    EXPECT_EQ(loadedTargetID, loaded->GetBindingConstant().pptrCurveMapping[0].GetInstanceID());
    ASSERT_EQ(1u, loaded->m_Events.size());
    EXPECT_EQ(loadedTargetID, loaded->m_Events[0].objectReferenceParameter.GetInstanceID());
    // The reference resolves to the file's second clip, read on demand.
    Object* resolved = loaded->m_Events[0].objectReferenceParameter.Resolve();
    ASSERT_NE(nullptr, resolved);
    EXPECT_EQ(std::string("Target"), resolved->GetName());

    for (int32_t id : {loadedClipID, loadedTargetID})
        if (Object* object = GetObjectTable()->Find(id))
            DestroySingleObject(object);
    persistent.CloseStream(input.GetPath(), true);
    CleanupPersistentManager();
}

// The credits scroll's shape: a written scene whose scroller (game object 1,
// Transform 2, Animation 3) plays its default clip Scroll (4: one unit up a
// second, clamped forever) by itself once loaded, and the player's phase
// pass moves it frame by frame on the game clock: at time scale 2 it goes twice
// as far in a second of real time.
TEST_F(AnimationCorpusTest, AWrittenScrollerPlaysItsDefaultClipTwiceAsFastAtTimeScaleTwo)
{
    using Key3 = KeyframeTpl<Vector3f>;
    // Tangents of one unit a second at both keys make the curve a straight line, height equal to
    // time, for 10 seconds. The doubled run stays well inside that range.
    AnimationClip& scroll = NewClip("Scroll");
    scroll.m_FloatCurves.clear();
    scroll.m_WrapMode = AnimationClip::kWrapClampForever;
    const Vector3f up(0, 1, 0);
    scroll.m_PositionCurves.push_back(
        MakeVectorCurve({Key3(0.0f, Vector3f(0, 0, 0), up, up), Key3(10.0f, Vector3f(0, 10, 0), up, up)}, ""));
    scroll.AfterLoad(0);
    Animation& written = NewAnimation({&scroll}, "Scroller");
    written.SetClip(&scroll);
    written.m_PlayAutomatically = true;
    SerializedFileWriter writer;
    writer.AddObject(written.GetGameObject(), 1);
    writer.AddObject(*written.GetGameObject().GetTransformPtr(), 2);
    writer.AddObject(written, 3);
    writer.AddObject(scroll, 4);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    // The originals go before anything is loaded, so that the passes below move the loaded
    // scroller alone.
    DestroyGameObjectsRootsFirst(m_Objects);
    m_Objects.clear();

    // Loads the scene afresh and returns how far the scroller rose in one real second, or -1 when
    // no Animation was found.
    auto heightAfterOneSecond = [&](float timeScale)
    {
        const FuzzInputFile input("mem:/animation/scroller.level", bytes.data(), bytes.size());
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        // As a scene loads: read whole, entered in the map, then woken as
        // loaded (game objects before their components).
        const int64_t locals[] = {1, 2, 3, 4};
        // Filled in the order of locals: ids[0] is the game object and ids[2] the Animation.
        std::vector<int32_t> ids(4, 0);
        // The lock covers reading the file and taking the objects out of the manager. Registering
        // and waking them come after it is released.
        persistent.Lock();
        persistent.LoadFileCompletely(input.GetPath(), locals, ids.data(), 4, true, nullptr);
        LoadedObjectQueue queue(kMemTempAlloc);
        persistent.ExtractThreadedObjects(ids.data(), 4, queue);
        persistent.Unlock();
        queue.RegisterAllInIDMap();
        persistent.MendTransformLinks(queue);
        queue.AwakeAsLoaded();
        float height = -1.0f;
        Animation* animation = dynamic_cast<Animation*>(GetObjectTable()->Find(ids[2]));
        EXPECT_NE(animation, nullptr);
        if (animation != nullptr)
        {
            // Nothing here called Play: the state is enabled because waking the component starts
            // its default clip.
            const AnimationState* state = animation->GetState(core::string("Scroll"));
            EXPECT_TRUE(state != nullptr && state->IsEnabled()) << "played by itself";
            EXPECT_TRUE(animation->IsInUpdateList());
            m_Time->SetTimeScale(timeScale);
            Transform& scroller = *animation->GetGameObject().GetTransformPtr();
            // A frame to settle the clock, then one real second at 30 frames.
            auto frame = [&](double at)
            {
                // The update phase's pass, at the game clock.
                AdvanceTo(at);
                UpdateAnimationList(Now());
            };
            const double start = s_Now + 1.0 / 30.0;
            frame(start);
            // The baseline is taken after one frame, so the start of the clip does not count in
            // the measured second.
            const float settled = scroller.GetLocalPosition().y;
            EXPECT_GT(settled, 0.0f);
            // Each time is computed from start and not summed up, so rounding does not pile up and
            // frame 30 lies one second after start.
            for (int n = 1; n <= 30; ++n)
                frame(start + n / 30.0);
            height = scroller.GetLocalPosition().y - settled;
        }
        DestroyLoaded(ids, ids[0], input.GetPath());
        // Back to 1, so that the next load does not begin at this run's time scale.
        m_Time->SetTimeScale(1.0f);
        return height;
    };
    const float normal = heightAfterOneSecond(1.0f);
    const float doubled = heightAfterOneSecond(2.0f);
    EXPECT_NEAR(normal, 1.0f, 1e-3f);
    EXPECT_NEAR(doubled, 2.0f, 1e-3f);
}
} // namespace
