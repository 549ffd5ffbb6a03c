/*
 * Exercises SoundManager: opening and sharing sounds, taking them from loading through loaded to
 * disposed, starting their channels and reporting failures. Copies of a handle refer to one
 * instance, so a test can dispose of it through one copy and look at the effect through another.
 * Work that cannot finish at once, such as a gated load or a playSound the kit is not ready for,
 * waits in lists until a later Update. Injected kit results, call traces and collected reports
 * make these steps visible.
 */
#include "tests/Runtime/Audio/SoundTestSupport.h"

#include "Runtime/Services/Callbacks/EngineCallbacks.h"

#include <algorithm>
#include <cstring>

#include <thread>

namespace
{
std::vector<float> Constant(size_t frames, float value)
{
    return std::vector<float>(frames, value);
}

class SoundManagerTests : public SoundManagerTest
{
};

TEST_F(SoundManagerTests, ShareableLoadedSoundsAreShared)
{
    AddFile("a.wav", Constant(4800, 0.5f));
    AddFile("b.wav", Constant(4800, 0.5f));
    SampleClip* clip = MakeClip("a.wav");
    // The sound that later requests are compared with. They vary the flag, the mode and the last
    // argument, and only a request that repeats all of them gets this instance back.
    SoundHandle first = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, SoundHandle::kShareable, clip, false);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first->GetLoadState(), SoundHandle::kLoaded);
    EXPECT_EQ(first->GetLengthPCM(), 4800u);
    // 4800 frames at 48000 Hz last 100 ms.
    EXPECT_FLOAT_EQ(first->GetLengthMS(), 100.0f);
    EXPECT_FLOAT_EQ(first->GetFrequency(), 48000.0f);
    SoundHandle second = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, SoundHandle::kShareable, clip, false);
    EXPECT_EQ(first, second);
    // Instances opened without the flag, or with another mode, are never shared.
    SoundHandle unshared = manager->GetHandle(Resource("b.wav"), -1, FMOD_DEFAULT, 0, clip, false);
    SoundHandle unsharedAgain = manager->GetHandle(Resource("b.wav"), -1, FMOD_DEFAULT, 0, clip, false);
    ASSERT_TRUE(unshared.IsValid());
    EXPECT_NE(unshared, unsharedAgain);
    SoundHandle other =
        manager->GetHandle(Resource("a.wav"), -1, FMOD_LOOP_NORMAL, SoundHandle::kShareable, clip, false);
    EXPECT_NE(other, first);
    // A true last argument asks for a new instance even where a shareable match is loaded.
    SoundHandle forced = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, SoundHandle::kShareable, clip, true);
    EXPECT_NE(forced, first);
}

TEST_F(SoundManagerTests, LoadingSoundsAreNotShared)
{
    AddFile("slow.wav", Constant(4800, 0.5f), true);
    SampleClip* clip = MakeClip("slow.wav");
    SoundHandle first =
        manager->GetHandle(Resource("slow.wav"), -1, FMOD_NONBLOCKING, SoundHandle::kShareable, clip, false);
    SoundHandle second =
        manager->GetHandle(Resource("slow.wav"), -1, FMOD_NONBLOCKING, SoundHandle::kShareable, clip, false);
    EXPECT_EQ(first->GetLoadState(), SoundHandle::kLoadingContainer);
    EXPECT_NE(first, second);
    // While a sound loads, its length reads as 0; that is not an error.
    EXPECT_EQ(first->GetLengthPCM(), 0u);
    OpenGate();
    WaitKitOpened(first);
    WaitKitOpened(second);
    manager->Update();
    EXPECT_EQ(first->GetLoadState(), SoundHandle::kLoaded);
    // Finishing the load does not merge the two; both instances stay, each on its own.
    EXPECT_EQ(manager->m_LoadedSounds.size(), 2u);
}

TEST_F(SoundManagerTests, ChannelOfALoadingSoundStartsWhenItLoadsWithItsParameters)
{
    std::vector<float> ramp(4800);
    // A sawtooth from 0 to 0.495 every 100 frames, so position and speed as well as gain show in
    // the output.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (i % 100) / 200.0f;
    AddFile("ramp.wav", ramp, true);
    SampleClip* clip = MakeClip("ramp.wav");
    SoundHandle handle = manager->GetHandle(Resource("ramp.wav"), -1, FMOD_NONBLOCKING, 0, clip, false);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
    // Volume, pitch and pause are written straight to the instance, while pan, position and loop
    // go through setters that buffer them. Both kinds must reach the kit channel when it starts.
    channel->m_Volume = 0.5f;
    channel->UpdateVolume();
    EXPECT_EQ(channel->setPan(-1.0f), FMOD_OK);
    EXPECT_EQ(channel->SetPositionPCM(150), FMOD_OK);
    EXPECT_EQ(channel->SetLoop(true), FMOD_OK);
    channel->m_Pitch = 2.0f;
    channel->m_Paused = false;
    EXPECT_EQ(handle.GetInstance()->m_PendingChannels.size(), 1u);
    // The gate is still shut, so this update must leave the channel waiting in the pending list.
    manager->Update();
    EXPECT_EQ(channel->GetFMODChannel(), nullptr) << "still loading";

    OpenGate();
    WaitKitOpened(handle);
    manager->Update();
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    EXPECT_TRUE(handle.GetInstance()->m_PendingChannels.empty());
    std::vector<float> out = Pump(6000);
    // Left only, half volume, from frame 150 at twice the speed, looping.
    for (size_t i = 0; i < 6000; i += 37)
    {
        // Output frame i reads source frame 150 + 2i, wrapped at the clip's 4800 frames. For i =
        // 2331 that is 4812, so frame 12 is read.
        size_t source = (150 + 2 * i) % 4800;
        // Panned fully left, the signal keeps its whole level on that side, so only the volume of
        // 0.5 scales it.
        EXPECT_NEAR(out[i * 2], 0.5f * ramp[source], 2e-4f) << i;
        EXPECT_EQ(out[i * 2 + 1], 0.0f) << i;
    }
}

// Polling a container that has opened asks only for its state and its
// sub-sounds: the kit sound keeps the user data it was opened with.
TEST_F(SoundManagerTests, PollingALoadedContainerAsksOnlyForItsStateAndSubSounds)
{
    AddFile("slow.wav", Constant(4800, 0.5f), true);
    SoundHandle handle = manager->GetHandle(Resource("slow.wav"), -1, FMOD_NONBLOCKING, 0, MakeClip("slow.wav"), false);
    OpenGate();
    WaitKitOpened(handle);
    // Switched on after the kit has opened the file, so the trace holds just the polling done by
    // one update.
    soundkit::SetTracing(true);
    manager->Update();
    EXPECT_EQ(KitTrace(), (std::vector<std::string>{"Sound::getOpenState", "Sound::getNumSubSounds"}));
    ASSERT_EQ(handle->GetLoadState(), SoundHandle::kLoaded);
    void* data = nullptr;
    ASSERT_EQ(handle.GetInstance()->m_Sound->getUserData(&data), FMOD_OK);
    // The kit holds a pointer to a member of the instance, which is valid only as long as that
    // instance lives.
    EXPECT_EQ(data, &handle.GetInstance()->m_UserData);
}

// The loop of the format with an encoder delay ends at 2112 plus the
// clip's length times its frequency, that product taken in float.
TEST_F(SoundManagerTests, EncoderDelayLoopEndUsesTheFloatProductOfLengthAndFrequency)
{
    struct Case
    {
        float length;
        // The 2112 plus the frames of the clip's length: 0.021 s adds 1008 for 3120, 0.05 s adds
        // 2400 for 4512, and a negative length adds nothing. Cutting off a more exact product for
        // 0.021 would add 1007 and miss by one.
        unsigned int loopEnd;
    };
    // 0.021f x 48000 is 1007.99998 exactly but 1008 in float.
    for (const Case c : {Case{0.021f, 3120u}, Case{0.05f, 4512u}, Case{-0.5f, 2112u}})
    {
        SCOPED_TRACE(c.length);
        AddFile("a.wav", Constant(4800, 0.5f));
        SampleClip* clip = MakeClip("a.wav");
        // The loop end comes from these clip fields, not from the file. Its 4800 frames would put
        // the end at 6912 in each case.
        clip->m_CompressionFormat = 7;
        clip->m_Frequency = 48000;
        clip->m_Length = c.length;
        SoundHandle handle = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, 0, clip, false);
        ASSERT_EQ(handle->GetLoadState(), SoundHandle::kLoaded);
        unsigned int start = 0, end = 0;
        ASSERT_EQ(handle.GetInstance()->m_Sound->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM),
                  FMOD_OK);
        EXPECT_EQ(start, 2112u);
        EXPECT_EQ(end, c.loopEnd);
    }
}

TEST_F(SoundManagerTests, DisposeEmptiesEveryHandle)
{
    AddFile("a.wav", Constant(4800, 0.5f));
    SoundHandle handle = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, 0, MakeClip("a.wav"), false);
    SoundHandle copy = handle;
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Acts on the instance that both handles share, so the copy is emptied as well.
    handle.GetInstance()->Dispose();
    EXPECT_FALSE(channel.IsValid()) << "its channels were stopped";
    for (const SoundHandle* h : {&handle, &copy})
    {
        // An emptied handle can still be used through the arrow: the getters answer kNone and 0.
        EXPECT_EQ((*h)->GetLoadState(), SoundHandle::kNone);
        EXPECT_EQ((*h)->GetLengthPCM(), 0u);
    }
    EXPECT_FALSE(copy.CreateChannel(false).IsValid());
    // Dispose only queues the instance; the next Update destroys it.
    EXPECT_EQ(manager->m_DisposedSounds.size(), 1u);
    manager->Update();
    EXPECT_TRUE(manager->m_DisposedSounds.empty());
}

TEST_F(SoundManagerTests, LastHandleOfALoadedSoundDisposesItButNotOfALoadingOne)
{
    AddFile("a.wav", Constant(4800, 0.5f));
    AddFile("slow.wav", Constant(4800, 0.5f), true);
    SoundHandle loaded = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, 0, MakeClip("a.wav"), false);
    SoundHandle loading =
        manager->GetHandle(Resource("slow.wav"), -1, FMOD_NONBLOCKING, 0, MakeClip("slow.wav"), false);
    // Kept to ask the kit about this sound after its release.
    FMOD::Sound* kitSound = loaded.GetInstance()->m_Sound;
    // Both releases drop a last handle, with different results: the loaded sound is queued for
    // disposal, and the loading one stays in its list.
    loaded.Release();
    loading.Release();
    EXPECT_EQ(manager->m_DisposedSounds.size(), 1u);
    EXPECT_EQ(manager->m_LoadingSounds.size(), 1u);
    soundkit::SetTracing(true);
    manager->Update();
    std::vector<std::string> trace = KitTrace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "Sound::release"), trace.end());
    EXPECT_TRUE(manager->m_DisposedSounds.empty());
    unsigned int length = 0;
    // The kit recognises the pointer of a released sound and answers with an error, which confirms
    // that the sound is gone.
    EXPECT_EQ(kitSound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_HANDLE);
    // The loading one stays and is kept, loaded, for reuse.
    OpenGate();
    ASSERT_EQ(manager->m_LoadingSounds.size(), 1u);
    // No handle is left, so a new one is made from the instance in the loading list.
    SoundHandle again(manager->m_LoadingSounds.front()->GetOwner());
    WaitKitOpened(again);
    // The kit has opened the file, but the manager has not polled it yet. The sound therefore
    // still counts as loading, and losing its last handle again does not dispose it.
    again = SoundHandle();
    manager->Update();
    EXPECT_EQ(manager->m_LoadedSounds.size(), 1u);
    EXPECT_TRUE(manager->m_DisposedSounds.empty());
}

TEST_F(SoundManagerTests, OneChannelPerSoundReplacesTheCallersHandle)
{
    AddFile("music.wav", Constant(48000, 0.25f));
    SampleClip* clip = MakeClip("music.wav");
    SoundHandle handle =
        manager->GetHandle(Resource("music.wav"), -1, FMOD_DEFAULT, SoundHandle::kOneChannelPerSound, clip, false);
    // A copy is needed because CreateChannel can make the handle it is called on refer to another
    // instance.
    SoundHandle original = handle;
    SoundChannel first = handle.CreateChannel(false);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(handle, original);
    // The sound already has its one channel, so this call opens a second instance with its own kit
    // sound and moves the caller's handle to it. The copy stays with the first.
    SoundChannel second = handle.CreateChannel(false);
    ASSERT_TRUE(second.IsValid());
    EXPECT_NE(handle, original);
    SoundHandle::Instance* a = original.GetInstance();
    SoundHandle::Instance* b = handle.GetInstance();
    EXPECT_NE(a->m_Sound, b->m_Sound) << "a second kit sound";
    // The two instances form a closed ring, each being the other's m_RingNext.
    EXPECT_EQ(a->m_RingNext, b);
    EXPECT_EQ(b->m_RingNext, a);
    EXPECT_EQ(second->GetSoundHandle(), handle);
}

TEST_F(SoundManagerTests, UnsupportedFormatIsRetriedOnceWithoutASuggestedType)
{
    AddFile("a.wav", Constant(480, 0.5f));
    soundkit::SetTracing(true);
    SoundHandle handle = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, 0, MakeClip("a.wav"), false);
    std::vector<std::string> trace = KitTrace();
    // Nothing is injected here: the kit itself turns down the first attempt and accepts the
    // second. A count of exactly 2 also rules out further tries.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "System::createSound"), 2);
    EXPECT_EQ(handle->GetLoadState(), SoundHandle::kLoaded);
}

TEST_F(SoundManagerTests, FlushingNoDisposedSoundsLeavesTheKitAlone)
{
    soundkit::SetTracing(true);
    manager->FlushDisposedSounds();
    EXPECT_TRUE(KitTrace().empty());
}

TEST_F(SoundManagerTests, ReportTextsCarryTheClipsInstanceID)
{
    AddFile("a.wav", Constant(4800, 0.5f));
    SampleClip* clip = MakeClip("a.wav");
    const int id = clip->GetInstanceID();
    // An ID of 0 could not show that a report really names this clip.
    ASSERT_NE(id, 0);
    SoundHandle handle = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, 0, clip, false);

    // Three refusals of playSound follow, one injected result each. Running out of channels and a
    // general error both discard the new channel, while not-ready keeps it waiting for a later
    // try.
    soundkit::InjectResult("System::playSound", FMOD_ERR_CHANNEL_ALLOC);
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_TRUE(Reported("Ran out of virtual channels. Sound will not be played.", id));

    soundkit::InjectResult("System::playSound", FMOD_ERR_INTERNAL);
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_TRUE(
        Reported(std::string("Sound could not be played. FMOD Error: ") + FMOD_ErrorString(FMOD_ERR_INTERNAL), id));

    soundkit::InjectResult("System::playSound", FMOD_ERR_NOTREADY);
    SoundChannel deferred = handle.CreateChannel(false);
    ASSERT_TRUE(deferred.IsValid());
    EXPECT_TRUE(Reported(std::string("Streaming system overload -- deferring playback. FMOD Error: ") +
                             FMOD_ErrorString(FMOD_ERR_NOTREADY),
                         id));
    // Three channels were asked for, and only the deferred one is listed.
    EXPECT_EQ(manager->m_Channels.size(), 1u) << "the refused channels were discarded";

    SoundHandle missing = manager->GetHandle(Resource("nothing.wav"), -1, FMOD_DEFAULT, 0, clip, false);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_TRUE(Reported(std::string("Error: Cannot create FMOD::Sound instance for resource nothing.wav, (") +
                         FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND) + ")"));

    SoundHandle keep = handle;
    // The flag is set by hand on a sound that is otherwise intact, and CreateChannel is called on
    // the instance itself, to reach its own check for disposed sounds.
    handle.GetInstance()->m_Disposed = true;
    EXPECT_FALSE(handle.GetInstance()->CreateChannel(keep, false).IsValid());
    EXPECT_TRUE(Reported("Error: Trying to play disposed sound!\n", id));
    // Put back, so the handles let go of the instance in the ordinary way when the test ends.
    handle.GetInstance()->m_Disposed = false;
}

TEST_F(SoundManagerTests, ChannelsDeferredForALoadedSoundAreRetried)
{
    AddFile("a.wav", Constant(4800, 0.5f));
    SoundHandle handle = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, 0, MakeClip("a.wav"), false);
    // Two refusals: the first meets CreateChannel, the second the first Update. The second Update
    // is thus the first try that the kit accepts.
    soundkit::InjectResult("System::playSound", FMOD_ERR_NOTREADY, 2);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Removes the report of the first refusal, so the one found below must come from the retry.
    reports.clear();
    manager->Update();
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
    EXPECT_TRUE(Reported(std::string("Streaming system overload -- deferring playback. FMOD Error: ") +
                         FMOD_ErrorString(FMOD_ERR_NOTREADY)));
    manager->Update();
    EXPECT_NE(channel->GetFMODChannel(), nullptr);
    EXPECT_TRUE(handle.GetInstance()->m_PendingChannels.empty());
    std::vector<float> out = Pump(512);
    // The left sample of frame 200. A centred mono sound has a gain of 0.70711 per side, which
    // makes 0.5 come out at about 0.354.
    EXPECT_NEAR(out[200 * 2], 0.5f * 0.70711f, 1e-3f);
}

TEST_F(SoundManagerTests, KitFailuresAreReportedWithFileLineAndCall)
{
    AddFile("a.wav", Constant(4800, 0.5f));
    SoundHandle handle = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, 0, MakeClip("a.wav"), false);
    soundkit::InjectResult("Sound::getLength", FMOD_ERR_INTERNAL);
    reports.clear();
    // A failed kit call makes the getter answer 0, with the error going only to the report.
    EXPECT_EQ(handle->GetLengthPCM(), 0u);
    ASSERT_EQ(reports.size(), 1u);
    const std::string& text = reports[0].message;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The line number after the bracket is left unchecked.
    EXPECT_EQ(text.rfind("Runtime/Audio/sound/SoundManager.cpp(", 0), 0u) << text;
    // The report quotes the failing call as it is written in the source, so renaming a variable in
    // that expression means changing this text too.
    EXPECT_NE(text.find(") : Error executing instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM) ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(FMOD_ErrorString(FMOD_ERR_INTERNAL)), std::string::npos);
    // The mode is a set of flags; masking allows others to be set beside the error flag.
    EXPECT_EQ(reports[0].mode & kLogModeError, kLogModeError);
}

TEST_F(SoundManagerTests, OtherThreadsAreTurnedAwayWithTheSignature)
{
    AddFile("slow.wav", Constant(4800, 0.5f), true);
    SoundHandle handle = manager->GetHandle(Resource("slow.wav"), -1, FMOD_NONBLOCKING, 0, MakeClip("slow.wav"), false);
    OpenGate();
    // The kit is done, but the manager has not noticed yet. An Update that really ran would move
    // the sound to kLoaded, so its state tells whether the thread's call did anything.
    WaitKitOpened(handle);
    reports.clear();
    SoundHandle fromThread;
    std::thread other(
        [&]
        {
            manager->Update();
            fromThread = manager->GetHandle(Resource("slow.wav"), -1, FMOD_DEFAULT, 0, nullptr, false);
        });
    other.join();
    EXPECT_TRUE(Reported("Function void SoundManager::Update() may only be called from main thread!"));
    // The whole signature is compared, spacing and type names included, so a change to the
    // declaration has to be repeated here.
    EXPECT_TRUE(Reported("Function SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, "
                         "UInt32, SampleClip *, bool) may only be called from main thread!"));
    EXPECT_FALSE(fromThread.IsValid());
    EXPECT_EQ(handle->GetLoadState(), SoundHandle::kLoadingContainer) << "the body did not run";
    // The same call succeeds on the main thread, so nothing but the thread held it back before.
    manager->Update();
    EXPECT_EQ(handle->GetLoadState(), SoundHandle::kLoaded);
}

TEST_F(SoundManagerTests, HandleGettersOffTheMainThreadReportAndAnswerZero)
{
    AddFile("a.wav", Constant(4800, 0.5f));
    SoundHandle handle = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, 0, MakeClip("a.wav"), false);
    // For a loaded sound all four getters, the load state included, give something other than 0.
    // That lets the 0 expected from the other thread stand out.
    ASSERT_EQ(handle->GetLoadState(), SoundHandle::kLoaded);
    struct Case
    {
        const char* signature;
        // Lambdas without captures convert to this pointer, and casting the results to float lets
        // one loop cover getters of different types.
        float (*get)(const SoundHandle&);
    };
    const Case cases[] = {
        {"SoundHandle::LoadState SoundHandleAPI::GetLoadState() const",
         [](const SoundHandle& h) { return static_cast<float>(h->GetLoadState()); }},
        {"unsigned int SoundHandleAPI::GetLengthPCM() const",
         [](const SoundHandle& h) { return static_cast<float>(h->GetLengthPCM()); }},
        {"float SoundHandleAPI::GetLengthMS() const", [](const SoundHandle& h) { return h->GetLengthMS(); }},
        {"float SoundHandleAPI::GetFrequency() const", [](const SoundHandle& h) { return h->GetFrequency(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.signature);
        reports.clear();
        // None of the getters should give -1, so a 0 afterwards was returned by the call on the
        // thread.
        float value = -1.0f;
        std::thread other([&] { value = c.get(handle); });
        other.join();
        EXPECT_EQ(value, 0.0f);
        EXPECT_TRUE(Reported(std::string("Function ") + c.signature + " may only be called from main thread!"));
        EXPECT_NE(c.get(handle), 0.0f) << "the main thread still reads it";
    }
}

TEST_F(SoundManagerTests, CreateSoundInternalAndSystemCallbackAnswers)
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    // Counted in bytes: 960 bytes of mono 16-bit samples, 2 bytes each, make the 480 frames
    // expected below.
    info.length = 960;
    SoundHandle out;
    ASSERT_EQ(manager->CreateSoundInternal("generated", FMOD_OPENUSER | FMOD_CREATESAMPLE, &info, out, 0,
                                           MakeClip("generated")),
              FMOD_OK);
    EXPECT_EQ(out->GetLoadState(), SoundHandle::kLoaded);
    EXPECT_EQ(out->GetLengthPCM(), 480u);
    void* data = nullptr;
    ASSERT_EQ(out.GetInstance()->m_Sound->getUserData(&data), FMOD_OK);
    EXPECT_EQ(data, &out.GetInstance()->m_UserData);
    // The user data knows the type of its owner: asked for that type it gives the instance, asked
    // for another it gives null.
    EXPECT_EQ(static_cast<SoundUserDataGeneric*>(data)->GetOwner<SoundHandle::Instance>(), out.GetInstance());
    EXPECT_EQ(static_cast<SoundUserDataGeneric*>(data)->GetOwner<SoundChannelInstance>(), nullptr);
    // Zero channels make the description invalid. The refused call must also empty the handle,
    // which still holds the generated sound at this point.
    info.numchannels = 0;
    EXPECT_EQ(manager->CreateSoundInternal("bad", FMOD_OPENUSER, &info, out, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_FALSE(out.IsValid());
    EXPECT_EQ(manager->HandleSystemCallback(), FMOD_OK);
    EXPECT_EQ(manager->HandleSystemCallbackWithData(&info), FMOD_ERR_INVALID_PARAM);
}

TEST_F(SoundManagerTests, UnloadClipDisposesItsSoundsAndModifiedClipsReturnOnExitPlayMode)
{
    AddFile("a.wav", Constant(4800, 0.5f));
    SampleClip* clip = MakeClip("a.wav");
    clip->m_Sound = manager->GetHandle(Resource("a.wav"), -1, FMOD_DEFAULT, 0, clip, false);
    SoundChannel channel = clip->m_Sound.CreateChannel(false);
    manager->RegisterModifiedClip(clip);
    EXPECT_EQ(manager->m_ModifiedClips.size(), 1u);
    // Unlike Dispose alone, this leaves nothing for a later Update: the channel has ended, the
    // sound is in neither list, and the clip is no longer listed as modified.
    manager->UnloadClip(clip);
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(manager->m_LoadedSounds.empty());
    EXPECT_TRUE(manager->m_DisposedSounds.empty());
    EXPECT_TRUE(manager->m_ModifiedClips.empty());
    // On exit from play mode a clip that preloads is reloaded (leaving the list).
    manager->RegisterModifiedClip(clip);
    // Nothing is called on the manager directly; it has to react to the engine's callback.
    EngineCallbacks::Get().exitPlayMode.Invoke();
    EXPECT_TRUE(manager->m_ModifiedClips.empty());
}

TEST(SoundUserDataTests, TagsAreTheChecksumsOfTheTypeTexts)
{
    const char* instanceText = SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>();
    EXPECT_STREQ(instanceText,
                 "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]");
    // The checksum covers the characters without the closing null. As the text names the function
    // and the type, renaming either changes the tag.
    EXPECT_EQ(SoundUserDataGeneric::GetTag<SoundHandle::Instance>(),
              ComputeCRC32(instanceText, std::strlen(instanceText)));
    // Equal tags could not tell the two kinds of owner apart.
    EXPECT_NE(SoundUserDataGeneric::GetTag<SoundHandle::Instance>(),
              SoundUserDataGeneric::GetTag<SoundChannelInstance>());
}
} // namespace
