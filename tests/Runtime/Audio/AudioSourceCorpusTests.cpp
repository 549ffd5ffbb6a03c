/*
 * Builds serialized files of audio sources, a reverb zone and listeners, and checks how they load
 * from memory and from the corpus folder. WriteCorpus makes the files from live objects and from
 * hand-laid older layouts, and the first test loads them whole and damaged. The later tests read
 * the stored corpus files instead, so a change in WriteCorpus reaches them only after the files
 * have been written out again. WithFile loads chosen objects by identifier, passes them to a check
 * and cleans up, while the audio manager keeps running throughout.
 */
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>

namespace
{
const float kCorpusNaN = std::numeric_limits<float>::quiet_NaN();
const float kCorpusInfinity = std::numeric_limits<float>::infinity();

// Has the type string and field names of a serialized object pointer, so the type tree built from
// it reads like a real one. The defaults point at object 1 of the same file, which is where
// SourceFile puts the game object.
struct StoredGameObjectReference
{
    int32_t fileID = 0;
    int64_t pathID = 1;
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

// Older source fields behind the behaviour's own, on game object 1.
template <class Fields> struct StoredBehaviour
{
    StoredGameObjectReference gameObject;
    uint8_t enabled = 1;
    Fields fields;
    // The type string is that of the fields, so the root of the tree carries the component's type
    // and not this wrapper's.
    static const char* GetTypeString() { return Fields::GetTypeString(); }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The enabled flag takes one byte; aligning here pads the stream so the fields start on
        // the boundary the reader expects.
        transfer.Align();
        // Calls the fields' own Transfer directly instead of passing them as a named member, so
        // they land flat beside m_Enabled and not in a nested node.
        fields.Transfer(transfer);
    }
};

// Files of a game object (1), its Transform (2) and an audio component (3);
// the listener file has a second, disabled listener (6) on object 4. Loaded
// as assets: the objects are read, repaired and destroyed, never activated.
class AudioSourceCorpusTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        AudioSourceTest::TearDown();
    }

    static std::filesystem::path CorpusFolder()
    {
        return std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus";
    }

    // A file that cannot be opened gives an empty vector and no error here; WithFile turns that
    // into a failure by asserting that the bytes are not empty.
    static std::vector<uint8_t> ReadCorpusFile(const std::string& name)
    {
        std::ifstream in(CorpusFolder() / name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Runs the same Transfer twice, once through the tree builder for the layout and once through
    // the binary writer for the data. Both come from one function, so the type tree always
    // describes the bytes it is stored with. This is how a layout that the current AudioSource no
    // longer writes gets into a file.
    template <class Stored> static void AddStored(SerializedFileWriter& writer, int64_t identifier, Stored& stored)
    {
        auto tree = std::make_shared<TypeTree>();
        TypeTreeBuilder builder(*tree, kNoTransferOptions);
        builder.Transfer(stored, "Base");
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter cache(bytes);
        BinaryStreamWriter stream;
        stream.GetCacheWriter().Begin(cache);
        stream.Transfer(stored, "Base");
        // Finishes the cached writing before the bytes are copied out below; without it the tail
        // of the data could be missing.
        stream.GetCacheWriter().CompleteWriting();
        // The raw bytes are filed under the AudioSource type, so the loader creates a real
        // AudioSource and has to cope with the older layout.
        writer.AddRawObject(identifier, TypeRecords::AudioSource.persistentTypeID,
                            std::vector<uint8_t>(bytes.begin(), bytes.end()), tree);
    }

    // A game object with a Transform and whatever add puts into the file
    // as object 3 (the source on the object stands for it in its list).
    std::vector<uint8_t> SourceFile(const std::function<void(SerializedFileWriter&, AudioSource&)>& add)
    {
        // The source is a live component, so the speaker's component list has an entry for it. The
        // callback must give that entry a home as object 3, either by writing the source itself or
        // by mapping its instance ID to hand-made data.
        GameObject& speaker = MakeObject("Speaker");
        AudioSource& source = AddSource(speaker);
        SerializedFileWriter writer;
        writer.AddObject(speaker, 1);
        writer.AddObject(*speaker.GetTransformPtr(), 2);
        add(writer, source);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        return bytes;
    }

    // The corpus files as this build writes them.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> WriteCorpus()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        files.emplace_back("audio-source-version1", SourceFile(
                                                        [](SerializedFileWriter& writer, AudioSource& source)
                                                        {
                                                            // Maps the live source to file 0, identifier 3, so
                                                            // the speaker's reference to it leads to the raw
                                                            // object added under the same identifier below.
                                                            writer.AddExternalObject(source.GetInstanceID(), 0, 3);
                                                            StoredBehaviour<StoredSourceVersion1> stored;
                                                            AddStored(writer, 3, stored);
                                                        }));
        files.emplace_back("audio-source-version2",
                           SourceFile(
                               [](SerializedFileWriter& writer, AudioSource& source)
                               {
                                   writer.AddExternalObject(source.GetInstanceID(), 0, 3);
                                   StoredBehaviour<StoredSourceVersion2> stored;
                                   // In this layout the curve keys are placed at real distances up
                                   // to maxDistance. Loading divides the times by 40 for three of
                                   // the curves, so the rolloff key at 20 becomes 0.5. The reverb
                                   // zone mix keeps its times, as VersionTwoRescalesItsCurves
                                   // checks.
                                   stored.fields.maxDistance = 40.0f;
                                   SetKeys(stored.fields.rolloff, {{0.0f, 1.0f}, {20.0f, 0.5f}, {40.0f, 0.0f}});
                                   SetKeys(stored.fields.panLevel, {{0.0f, 0.0f}, {40.0f, 1.0f}});
                                   SetKeys(stored.fields.spread, {{10.0f, 0.3f}});
                                   SetKeys(stored.fields.reverbZoneMix, {{0.0f, 1.0f}, {20.0f, 0.5f}});
                                   AddStored(writer, 3, stored);
                               }));
        files.emplace_back("audio-source-version4", SourceFile(
                                                        [](SerializedFileWriter& writer, AudioSource& source)
                                                        {
                                                            // Reset gives the defaults first, so only the values
                                                            // set below differ from a fresh source. The source
                                                            // is then written by the current writer, without a
                                                            // hand-made layout.
                                                            source.Reset();
                                                            source.m_Volume = 0.25f;
                                                            source.m_Priority = 64;
                                                            source.m_Loop = true;
                                                            source.m_MinDistance = 2.0f;
                                                            source.m_MaxDistance = 40.0f;
                                                            source.m_RolloffMode = AudioSource::kRolloffLinear;
                                                            source.m_BypassListenerEffects = true;
                                                            SetKeys(source.m_PanLevelCustomCurve, {{0.0f, 1.0f}});
                                                            writer.AddObject(source, 3);
                                                        }));
        files.emplace_back("audio-source-bad-values", SourceFile(
                                                          [](SerializedFileWriter& writer, AudioSource& source)
                                                          {
                                                              source.Reset();
                                                              // The fields are set directly and mix non-finite
                                                              // numbers, out-of-range numbers and a maximum
                                                              // distance below the minimum.
                                                              // DamagedValuesAreRepairedOnLoad states what each
                                                              // one has to become.
                                                              source.m_Volume = kCorpusNaN;
                                                              source.m_Pitch = 9.0f;
                                                              source.m_DopplerLevel = kCorpusInfinity;
                                                              source.m_MinDistance = 30.0f;
                                                              source.m_MaxDistance = 5.0f;
                                                              source.m_Priority = -4;
                                                              SetKeys(source.m_RolloffCustomCurve, {{kCorpusNaN, 0.5f}});
                                                              SetKeys(source.m_SpreadCustomCurve, {{0.0f, 4.0f}});
                                                              writer.AddObject(source, 3);
                                                          }));

        {
            // A reverb zone with every value out of its range.
            GameObject& place = MakeObject("Zone");
            AudioReverbZone& zone =
                *static_cast<AudioReverbZone*>(AddComponent(place, &TypeRecords::AudioReverbZone));
            zone.SetMinDistance(20.0f);
            zone.SetMaxDistance(5.0f);
            // Written straight to the members, so these values reach the file as they are. They
            // overshoot in both directions and include an infinity and NaNs;
            // AWildReverbZoneLoadsClamped lists the results.
            zone.m_ReverbPreset = 27;
            zone.m_Room = 99999;
            zone.m_RoomHF = -99999;
            zone.m_DecayTime = 50.0f;
            zone.m_DecayHFRatio = kCorpusInfinity;
            zone.m_ReflectionsDelay = kCorpusNaN;
            zone.m_Reverb = -20000;
            zone.m_HFReference = 100.0f;
            zone.m_LFReference = -5.0f;
            zone.m_Diffusion = 1e9f;
            zone.m_Density = kCorpusNaN;
            SerializedFileWriter zoneWriter;
            zoneWriter.AddObject(place, 1);
            zoneWriter.AddObject(*place.GetTransformPtr(), 2);
            zoneWriter.AddObject(zone, 3);
            std::vector<uint8_t> zoneBytes;
            EXPECT_TRUE(zoneWriter.WriteToMemory(zoneBytes));
            files.emplace_back("audio-reverb-zone-wild", zoneBytes);
        }

        GameObject& ears = MakeObject("Ears");
        AudioListener& listener = AddListener(ears);
        GameObject& spare = MakeObject("Spare Ears");
        AudioListener& disabled = AddListener(spare);
        // The second listener differs in its enabled flag, which lets a test see that the flag
        // survives a round trip in both states.
        disabled.SetEnabled(false);
        SerializedFileWriter writer;
        writer.AddObject(ears, 1);
        writer.AddObject(*ears.GetTransformPtr(), 2);
        writer.AddObject(listener, 3);
        writer.AddObject(spare, 4);
        writer.AddObject(*spare.GetTransformPtr(), 5);
        writer.AddObject(disabled, 6);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        files.emplace_back("audio-listener", bytes);
        // The test's own objects go before any file is loaded.
        DestroyGameObjectsRootsFirst(objects);
        // The list would otherwise keep pointers to objects that have just been destroyed.
        objects.clear();
        return files;
    }

    // Loads the objects of a corpus file (the first game object last, so its
    // components are already there) and hands them to check; everything
    // loaded is destroyed afterwards.
    void WithFile(const std::string& name, const std::vector<int64_t>& identifiers,
                  const std::function<void(const std::vector<Object*>&)>& check)
    {
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        // An ASSERT leaves only this helper, so the calling test runs on after a missing file; the
        // failure is still recorded.
        ASSERT_FALSE(bytes.empty()) << name;
        const FuzzInputFile input("mem:/audio/speaker.assets", bytes.data(), bytes.size());
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        std::vector<Object*> loaded;
        // The results keep the order of the identifiers, with a null entry for an object that does
        // not load. The checks index by that order: with {3, 1}, loaded[0] is the component and
        // loaded[1] the game object.
        for (int64_t identifier : identifiers)
            loaded.push_back(
                persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), identifier)));
        // An ASSERT that fails inside the check returns from the check alone, so the clean-up
        // below still runs.
        check(loaded);
        // Only game objects are destroyed here, and their components go with them; destroying a
        // component from the list as well would free it twice. The identifiers must therefore
        // include the game object of each component. Null entries fall through the cast.
        for (Object* object : loaded)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                DestroyObjectChecked(gameObject);
        // The stream is closed while the persistent manager still exists, and the manager goes
        // last, so the next call starts with a new one.
        persistent.CloseStream(input.GetPath(), true);
        CleanupPersistentManager();
    }

    void ExpectManagerStillWorks()
    {
        ASSERT_NE(nullptr, manager->GetFMODSystem());
        Pump(256);
        Frame();
    }
};

// Set CORVA_AUDIO_CORPUS_OUT to a folder to write the files anew.
TEST_F(AudioSourceCorpusTest, TheWrittenFilesLoadAndSurviveDamage)
{
    LogCapture quiet;
    const char* folder = std::getenv("CORVA_AUDIO_CORPUS_OUT");
    // WriteCorpus has finished and destroyed its own objects before the first file is read. The
    // returned list lives until the loop ends.
    for (const auto& [name, bytes] : WriteCorpus())
    {
        SCOPED_TRACE(name);
        if (folder != nullptr)
        {
            std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        for (size_t i = 0; i < bytes.size(); i += 3)
        {
            std::vector<uint8_t> broken = bytes;
            // One byte in three is tried, each in a fresh copy, with 0xA5 inverting four of its
            // eight bits. The manager is checked once per file, after its whole series of damaged
            // copies.
            broken[i] ^= 0xA5;
            ExerciseSerializedFileReader(broken.data(), broken.size());
        }
        ExpectManagerStillWorks();
    }
    // One of the files holds an enabled listener, yet none may be left registered with the
    // manager.
    EXPECT_EQ(nullptr, manager->GetListener());
}

TEST_F(AudioSourceCorpusTest, EveryAudioFileOfTheCorpusLoadsBesideAStartedManager)
{
    size_t files = 0;
    LogCapture quiet;
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(CorpusFolder()))
    {
        const std::string name = item.path().filename().string();
        // The folder is shared with files for other kinds of object, so only names starting with
        // "audio-" are taken.
        if (name.rfind("audio-", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        ExpectManagerStillWorks();
        ++files;
    }
    // The six names written by WriteCorpus: three source versions, the bad values, the reverb zone
    // and the listeners. A further "audio-" file in the folder needs this number raised, and an
    // empty or partial folder fails here.
    EXPECT_EQ(6u, files);
}

TEST_F(AudioSourceCorpusTest, AWildReverbZoneLoadsClamped)
{
    LogCapture quiet;
    // Identifier 3 is the zone and 1 its game object, loaded second.
    WithFile("audio-reverb-zone-wild", {3, 1},
             [](const std::vector<Object*>& loaded)
             {
                 AudioReverbZone* zone = dynamic_cast<AudioReverbZone*>(loaded[0]);
                 ASSERT_NE(nullptr, zone);
                 EXPECT_FLOAT_EQ(20.0f, zone->GetMinDistance());
                 // The minimum of 20 stands and the maximum of 5 is raised to meet it.
                 EXPECT_FLOAT_EQ(20.0f, zone->GetMaxDistance());
                 // Finite values go to the nearest limit: 99999 becomes 0 and -99999 becomes
                 // -10000. Further down, a high-frequency reference of 100 is lifted to 1000 and a
                 // low-frequency one of -5 to 20.
                 EXPECT_EQ(0, zone->m_Room);
                 EXPECT_EQ(-10000, zone->m_RoomHF);
                 EXPECT_FLOAT_EQ(20.0f, zone->m_DecayTime);
                 // Infinity ends at the upper limit of 2, while the two NaN fields, the
                 // reflections delay and the density, end at 0.
                 EXPECT_FLOAT_EQ(2.0f, zone->m_DecayHFRatio);
                 EXPECT_FLOAT_EQ(0.0f, zone->m_ReflectionsDelay);
                 EXPECT_EQ(-10000, zone->m_Reverb);
                 EXPECT_FLOAT_EQ(1000.0f, zone->m_HFReference);
                 EXPECT_FLOAT_EQ(20.0f, zone->m_LFReference);
                 EXPECT_FLOAT_EQ(100.0f, zone->m_Diffusion);
                 EXPECT_FLOAT_EQ(0.0f, zone->m_Density);
                 EXPECT_EQ(nullptr, zone->GetKitReverb()) << "an asset's zone is not active";
             });
    ExpectManagerStillWorks();
}

// Expects the source to be the first object loaded. A function that returns a value cannot use
// ASSERT, so a wrong type is noted here and comes back as null, and callers assert on the result
// before using it.
AudioSource* SourceOf(const std::vector<Object*>& loaded)
{
    AudioSource* source = dynamic_cast<AudioSource*>(loaded[0]);
    EXPECT_NE(nullptr, source);
    if (source != nullptr)
    {
        EXPECT_NE(nullptr, source->GetGameObjectPtr());
        // Objects of an asset file never count as active.
        EXPECT_FALSE(source->IsAddedToManager());
    }
    return source;
}

TEST_F(AudioSourceCorpusTest, VersionOneRebuildsTheLegacyRolloff)
{
    WithFile("audio-source-version1", {3, 1},
             [](const std::vector<Object*>& loaded)
             {
                 AudioSource* source = SourceOf(loaded);
                 ASSERT_NE(nullptr, source);
                 // The old layout comes back as a custom curve of 15 keys, not as one of the
                 // built-in modes. At distance 1.6 it must give 0.5 / 1.6 = 0.3125.
                 EXPECT_EQ(AudioSource::kRolloffCustom, source->m_RolloffMode);
                 EXPECT_EQ(0.5f, source->m_Volume);
                 EXPECT_EQ(1.5f, source->m_Pitch);
                 EXPECT_TRUE(source->m_Loop);
                 EXPECT_EQ(15, source->m_RolloffCustomCurve.GetKeyCount());
                 EXPECT_NEAR(0.5f / 1.6f, source->CalculateDistanceAttenuation(1.6f), 1e-5f);
             });
}

TEST_F(AudioSourceCorpusTest, VersionTwoRescalesItsCurves)
{
    WithFile("audio-source-version2", {3, 1},
             [](const std::vector<Object*>& loaded)
             {
                 AudioSource* source = SourceOf(loaded);
                 ASSERT_NE(nullptr, source);
                 EXPECT_EQ(40.0f, source->m_MaxDistance);
                 // Stored times 0, 20 and 40 divided by the maximum distance of 40 give 0, 0.5 and
                 // 1.
                 ExpectKeys(source->m_RolloffCustomCurve, {{0.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}});
                 ExpectKeys(source->m_PanLevelCustomCurve, {{0.0f, 0.0f}, {1.0f, 1.0f}});
                 // The single key at 10 moves to 10 / 40 = 0.25 and its value is untouched.
                 ExpectKeys(source->m_SpreadCustomCurve, {{0.25f, 0.3f}});
                 ExpectKeys(source->m_ReverbZoneMixCustomCurve, {{0.0f, 1.0f}, {20.0f, 0.5f}});
             });
}

TEST_F(AudioSourceCorpusTest, VersionFourLoadsAsStored)
{
    reports.clear();
    WithFile("audio-source-version4", {3, 1},
             [](const std::vector<Object*>& loaded)
             {
                 AudioSource* source = SourceOf(loaded);
                 ASSERT_NE(nullptr, source);
                 EXPECT_FALSE(source->IsLoadedFromOlderVersion());
                 EXPECT_EQ(0.25f, source->m_Volume);
                 EXPECT_EQ(64, source->m_Priority);
                 EXPECT_TRUE(source->m_Loop);
                 EXPECT_EQ(2.0f, source->m_MinDistance);
                 EXPECT_EQ(40.0f, source->m_MaxDistance);
                 EXPECT_EQ(AudioSource::kRolloffLinear, source->m_RolloffMode);
                 EXPECT_TRUE(source->m_BypassListenerEffects);
                 ExpectKeys(source->m_PanLevelCustomCurve, {{0.0f, 1.0f}});
                 // Linear rolloff between 2 and 40 gives (40 - 21) / (40 - 2) = 19 / 38 = 0.5 at
                 // distance 21.
                 EXPECT_NEAR(0.5f, source->CalculateDistanceAttenuation(21.0f), 1e-5f);
             });
    // A well-formed file must load without a single message. The streamed text is evaluated only
    // when the expectation fails, so front() is not called on an empty list.
    EXPECT_TRUE(reports.empty()) << reports.front().message;
}

TEST_F(AudioSourceCorpusTest, DamagedValuesAreRepairedOnLoad)
{
    reports.clear();
    WithFile("audio-source-bad-values", {3, 1},
             [](const std::vector<Object*>& loaded)
             {
                 AudioSource* source = SourceOf(loaded);
                 ASSERT_NE(nullptr, source);
                 // Non-finite numbers fall back to the default, here 1 for both volume and Doppler
                 // level. Finite ones are clamped instead: pitch 9 to 3 and priority -4 to 0.
                 EXPECT_EQ(1.0f, source->m_Volume);
                 EXPECT_EQ(3.0f, source->m_Pitch);
                 EXPECT_EQ(1.0f, source->m_DopplerLevel);
                 EXPECT_EQ(0, source->m_Priority);
                 // The stored maximum of 5 lies below the minimum of 30, so it is moved to just
                 // above that minimum.
                 EXPECT_FLOAT_EQ(30.000001f, source->m_MaxDistance);
                 // A key at a NaN time makes the whole rolloff curve fall back to a plain drop
                 // from 1 to 0. The spread curve keeps its key, with the value 4 cut to 1.
                 ExpectKeys(source->m_RolloffCustomCurve, {{0.0f, 1.0f}, {1.0f, 0.0f}});
                 ExpectKeys(source->m_SpreadCustomCurve, {{0.0f, 1.0f}});
             });
    // Each non-finite field is reported once, under the name it has in the file, which for the
    // Doppler level has no "m_" prefix.
    EXPECT_EQ(1u, Count("AudioSource: \"m_Volume\" is not a finite number; using the default 1."));
    EXPECT_EQ(1u, Count("AudioSource: \"DopplerLevel\" is not a finite number; using the default 1."));
}

TEST_F(AudioSourceCorpusTest, ListenersOfAnAssetFileKeepTheirEnabledFlagsAndStayUnregistered)
{
    // The two listeners come first, as loaded[0] and loaded[1], followed by the game objects that
    // own them and take them along when destroyed.
    WithFile("audio-listener", {3, 6, 1, 4},
             [this](const std::vector<Object*>& loaded)
             {
                 AudioListener* listener = dynamic_cast<AudioListener*>(loaded[0]);
                 AudioListener* disabled = dynamic_cast<AudioListener*>(loaded[1]);
                 ASSERT_NE(nullptr, listener);
                 ASSERT_NE(nullptr, disabled);
                 EXPECT_TRUE(listener->GetEnabled());
                 EXPECT_FALSE(disabled->GetEnabled());
                 // Checked while the enabled listener is still alive, so the empty result comes
                 // from its not being active and not from its destruction.
                 EXPECT_EQ(nullptr, manager->GetListener());
             });
}
} // namespace
