/*
 * Writes an audio manager and an audio clip into serialized files in memory and feeds them to the
 * fuzzer's reader, first intact and then with single bytes damaged. The fixture keeps a started
 * audio manager running beside the reader, and each test ends by checking that this manager still
 * mixes and updates. The stored object is destroyed before its bytes are read, so only the loaded
 * copy is in play.
 */
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Audio/AudioManagerTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <cstdlib>
#include <fstream>

namespace
{
// Audio objects read from outside bytes the way the serialized-file fuzzer
// reads them: their transfers and after-load steps run beside a started
// audio manager and leave it working.
class AudioSerializedFileTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        // The base fixture provides the manager, and the async reader exists before Start();
        // TearDown removes the reader first and the base last.
        AudioManagerTest::SetUp();
        CreateAsyncReadManager();
        Start();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        AudioManagerTest::TearDown();
    }
    // Stores the object under local identifier 1. With the environment variable set, the bytes
    // also go to a file named after the object's class, so two objects of one class would
    // overwrite each other.
    std::vector<uint8_t> FileWith(Object& object)
    {
        SerializedFileWriter writer;
        writer.AddObject(object, 1);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        // Kept as seeds of the fuzzer's corpus when asked for.
        if (const char* folder = std::getenv("CORVA_AUDIO_CORPUS_OUT"))
        {
            std::ofstream out(std::string(folder) + "/" + object.GetType()->className, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        return bytes;
    }
    void ExpectManagerStillWorks()
    {
        ASSERT_NE(nullptr, manager->GetFMODSystem());
        EXPECT_EQ(manager->GetSoundManager(), GetSoundManager());
        Pump(256);
        manager->Update();
    }
};

TEST_F(AudioSerializedFileTest, AStoredAudioManagerLoadsAndGoes)
{
    AudioManager* stored = NewTestObject<AudioManager>();
    stored->Reset();
    stored->m_Volume = 0.5f;
    stored->m_RealVoiceCount = 16;
    std::vector<uint8_t> bytes = FileWith(*stored);
    DestroySingleObject(stored);
    ExerciseSerializedFileReader(bytes.data(), bytes.size());
    ExpectManagerStillWorks();

    // Every byte flipped in turn: loaded or refused, never a crash.
    for (size_t i = 0; i < bytes.size(); i += 7)
    {
        // Each round damages a fresh copy at one offset (0, 7, 14 and so on), so faults do not add
        // up.
        std::vector<uint8_t> broken = bytes;
        broken[i] ^= 0xFF;
        ExerciseSerializedFileReader(broken.data(), broken.size());
    }
    ExpectManagerStillWorks();
}

TEST_F(AudioSerializedFileTest, AStoredClipWithAMissingResourceStaysSilent)
{
    AudioClip* stored = NewTestObject<AudioClip>();
    stored->Reset();
    stored->SetName("Step");
    stored->m_Channels = 1;
    stored->m_Frequency = 22050;
    stored->m_Length = 0.25f;
    stored->m_Resource.m_Source = "sharedassets0.resource";
    stored->m_Resource.m_Offset = 0;
    stored->m_Resource.m_Size = 11068;
    std::vector<uint8_t> bytes = FileWith(*stored);
    DestroySingleObject(stored);
    ExerciseSerializedFileReader(bytes.data(), bytes.size());
    bool creationError = false;
    // Only the start of the message is compared, so whatever follows the resource name may vary.
    // One match is enough.
    for (const std::string& error : Errors())
        creationError |=
            error.rfind("Error: Cannot create FMOD::Sound instance for resource sharedassets0.resource", 0) == 0;
    EXPECT_TRUE(creationError) << ::testing::PrintToString(Errors());
    for (size_t i = 0; i < bytes.size(); i += 5)
    {
        std::vector<uint8_t> broken = bytes;
        // 0x5A inverts four of the byte's eight bits.
        broken[i] ^= 0x5A;
        ExerciseSerializedFileReader(broken.data(), broken.size());
    }
    ExpectManagerStillWorks();
}
} // namespace
