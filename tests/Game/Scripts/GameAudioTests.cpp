/*
 * Tests the pool of sound sources and the music player on top of the audio scene fixture. A pooled
 * source moves from the free ones to the playing ones and returns when its clip's time is over,
 * when it is stopped or released, or when its clip is gone. Music uses two sources of its own,
 * which take turns in cross-fades. Tests advance time with AudioFrames, at 1/64 s per default
 * frame, and compare the wrapper's fields with the engine source and, where loudness counts, with
 * the rendered peak.
 */
#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Audio/Music.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/GameAudioSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace GameScriptsTests
{
namespace
{
using Game::GameAudio;
using Game::GameSoundSource;

// Gives each test a manager and a half-second clip. The base constructor has already cleared the
// instance, so get_Instance does not return the previous test's manager, and the counts can start
// from a full pool of ten.
class GameAudioTest : public GameAudioSceneTest
{
protected:
    GameAudioTest()
    {
        Guarded([&] { manager = GameAudio::get_Instance(); });
        clip = MakeClip(0.5f);
    }

    // Reads the engine source, which has the effects volume applied, not the wrapper's own volume
    // field. The -1 stays if the call does not get through, and no test expects that value.
    static float SourceVolume(GameSoundSource* source)
    {
        float volume = -1.0f;
        Guarded([&] { volume = source->source->get_volume(); });
        return volume;
    }
    // Asks the engine source; the wrapper's playing flag is separate state, and some tests check
    // both.
    static bool IsPlaying(GameSoundSource* source)
    {
        bool playing = false;
        Guarded([&] { playing = source->source->get_isPlaying(); });
        return playing;
    }
    int32_t FreeCount() const { return manager->freeSources->Count(); }
    int32_t PlayingCount() const { return manager->playingSources->Count(); }
    // Plays with an explicit volume. The Play overload without one starts from the effects volume
    // instead, which gives other results once that is not 1.
    GameSoundSource* Play(float volume = 1.0f)
    {
        GameSoundSource* played = nullptr;
        Guarded([&] { played = manager->Play(clip, volume); });
        return played;
    }

    GameAudio* manager = nullptr;
    CorvaEngine::AudioClip* clip = nullptr;
};

TEST_F(GameAudioTest, ThePoolStartsWithTenAndAnEleventhSoundGrowsItForGood)
{
    EXPECT_EQ(FreeCount(), 10);
    EXPECT_EQ(PlayingCount(), 0);
    // The first made is handed out first, and every one wraps its own source.
    GameSoundSource* first = manager->freeSources->Peek();
    std::vector<GameSoundSource*> played;
    // No frame passes between the plays, so no source can come back early and the eleventh play
    // finds the pool empty.
    for (int32_t i = 0; i < 11; ++i)
        played.push_back(Play());
    EXPECT_EQ(played[0], first);
    EXPECT_EQ(FreeCount(), 0);
    EXPECT_EQ(PlayingCount(), 11);
    for (size_t i = 0; i < played.size(); ++i)
        for (size_t j = i + 1; j < played.size(); ++j)
            EXPECT_NE(played[i]->source.Get(), played[j]->source.Get());
    // The clip ends by elapsed time: every source returns, disabled.
    AudioFrames(34);
    // 34 frames are 0.53 s, just past the 0.5 s clip. Nothing is rendered here, so only the
    // manager's own timing can have ended the sounds.
    EXPECT_EQ(PlayingCount(), 0);
    EXPECT_EQ(FreeCount(), 11);
    bool enabled = true;
    // Index 10 is the source that was added when the pool ran out.
    Guarded([&] { enabled = played[10]->source->get_enabled(); });
    EXPECT_FALSE(enabled);
    // A second round of eleven fits the grown pool, so the count stays at 11 and does not climb to
    // 12.
    for (int32_t i = 0; i < 11; ++i)
        Play();
    AudioFrames(34);
    EXPECT_EQ(FreeCount(), 11);
}

TEST_F(GameAudioTest, TheEffectsVolumeScalesEverySoundAndIsReappliedWhenItChanges)
{
    // The reference: a sine of amplitude 0.5 at full volume.
    GameSoundSource* reference = Play(1.0f);
    AudioFrame();
    const float full = RenderPeak(2048);
    // Fatal on purpose: with a silent reference the comparisons below would be 0 against 0 and
    // would pass without proving anything.
    ASSERT_GT(full, 0.2f);
    // Stopped so that the next peak measures one sound and not the sum of two.
    Guarded([&] { reference->Stop(); });

    Guarded([&] { manager->set_EffectsVolume(0.5f); });
    // At effects volume 0.5, a play without a volume takes 0.5 as its own and is scaled again: 0.5
    // * 0.5 = 0.25. With its own volume of 1 it comes to 1 * 0.5 = 0.5.
    struct Case
    {
        bool ownVolume;
        float expected;
    } cases[] = {{false, 0.25f}, {true, 0.5f}};
    for (const Case& c : cases)
    {
        GameSoundSource* source = nullptr;
        Guarded([&] { source = c.ownVolume ? manager->Play(clip, 1.0f) : manager->Play(clip); });
        EXPECT_FLOAT_EQ(SourceVolume(source), c.expected) << c.ownVolume;
        AudioFrame();
        // Compared as a share of the measured reference, so the test needs no knowledge of the
        // absolute output level. The tolerance is 2% of full volume.
        EXPECT_NEAR(RenderPeak(2048), full * c.expected, full * 0.02f) << c.ownVolume;
        Guarded([&] { source->Stop(); });
    }

    GameSoundSource* playing = Play(0.8f);
    // Going through zero shows that the sound's own 0.8 is kept apart from the scaled result: had
    // it been overwritten with 0, the return to 1 could not bring 0.8 back.
    Guarded([&] { manager->set_EffectsVolume(0.0f); });
    EXPECT_EQ(SourceVolume(playing), 0.0f);
    Guarded([&] { manager->set_EffectsVolume(1.0f); });
    EXPECT_FLOAT_EQ(SourceVolume(playing), 0.8f);
    // Music keeps to its own volume.
    Guarded([&] { manager->set_MusicVolume(0.5f); });
    EXPECT_FLOAT_EQ(SourceVolume(playing), 0.8f);
}

TEST_F(GameAudioTest, NullClipsAreRefusedByEveryPlay)
{
    Guarded(
        [&]
        {
            EXPECT_EQ(manager->Play(nullptr), nullptr);
            EXPECT_EQ(manager->Play(nullptr, 1.0f), nullptr);
            EXPECT_EQ(manager->PlayClip(nullptr, 1.0f, 1.0f, 0.0f), nullptr);
            EXPECT_EQ(manager->PlayLoop(nullptr), nullptr);
            // An empty list counts like a null clip: there is nothing to choose, so no source is
            // taken.
            EXPECT_EQ(manager->PlayRandom(System::Collections::Generic::List<CorvaEngine::AudioClip*>::New()), nullptr);
            manager->PlayMusic(nullptr, true, true, true, 1.0f, 1.0f);
            GameAudio::PlayDetached(nullptr);
        });
    EXPECT_EQ(PlayingCount(), 0);
    EXPECT_EQ(FreeCount(), 10);
    // currentMusic is set even before any music has played, so it can be read here without a
    // check.
    EXPECT_FALSE(manager->currentMusic->playing);
}

TEST_F(GameAudioTest, ARandomPlayTakesOneOfItsClipsAtTheEffectsVolume)
{
    CorvaEngine::AudioClip* other = MakeClip(0.25f);
    auto* clips = System::Collections::Generic::List<CorvaEngine::AudioClip*>::New();
    clips->Add(clip);
    clips->Add(other);
    Guarded([&] { manager->set_EffectsVolume(0.5f); });
    // Eight plays fit in the pool of ten without a frame between them. The choice is random, so
    // the test accepts either clip and does not ask that both turn up.
    for (int32_t i = 0; i < 8; ++i)
    {
        GameSoundSource* played = nullptr;
        CorvaEngine::AudioClip* chosen = nullptr;
        Guarded(
            [&]
            {
                played = manager->PlayRandom(clips);
                chosen = played->source->get_clip();
            });
        EXPECT_TRUE(chosen == clip || chosen == other);
        // No volume is passed, so the effects volume counts twice: 0.5 * 0.5 = 0.25.
        EXPECT_FLOAT_EQ(SourceVolume(played), 0.25f);
    }
}

TEST_F(GameAudioTest, ALoopIsNeverRecycledUntilItIsStopped)
{
    GameSoundSource* loop = nullptr;
    Guarded([&] { loop = manager->PlayLoop(clip); });
    // 100 frames are 1.5625 s, more than three times the clip's length, so a timed sound would
    // have been recycled long before.
    AudioFrames(100);
    EXPECT_TRUE(loop->playing);
    EXPECT_TRUE(IsPlaying(loop));
    EXPECT_EQ(PlayingCount(), 1);
    Guarded(
        [&]
        {
            // The wrapper goes back to the pool for other sounds, so its loop flag is cleared
            // before the stop.
            loop->SetLoop(false);
            loop->Stop();
        });
    EXPECT_FALSE(loop->playing);
    EXPECT_FALSE(IsPlaying(loop));
    EXPECT_EQ(PlayingCount(), 0);
    EXPECT_EQ(FreeCount(), 10);
    // A second Stop finds it stopped.
    Guarded([&] { loop->Stop(); });
    EXPECT_EQ(FreeCount(), 10);
}

TEST_F(GameAudioTest, ASlowedSoundPlaysUntilItsClipHasPlayedOut)
{
    // At pitch 0.8 a 0.5 s clip lasts 0.625 s of real time.
    GameSoundSource* shout = nullptr;
    Guarded([&] { shout = manager->PlayClip(clip, 1.0f, 0.8f, 0.0f); });
    AudioFrames(36); // 0.5625 s
    EXPECT_TRUE(shout->playing);
    AudioFrames(5); // 0.640625 s
    EXPECT_FALSE(shout->playing);
    // Faster sounds end sooner.
    GameSoundSource* fast = nullptr;
    // At pitch 2 the clip lasts 0.5 / 2 = 0.25 s, which is exactly 16 frames. The seventeenth
    // keeps the check off the boundary.
    Guarded([&] { fast = manager->PlayClip(clip, 1.0f, 2.0f, 0.0f); });
    AudioFrames(17); // 0.265625 s
    EXPECT_FALSE(fast->playing);
}

TEST_F(GameAudioTest, AStopRunsTheFinishedCallbackOnce)
{
    struct Counter
    {
        // The callback is a plain function that gets its state through the target object, here a
        // boxed counter.
        static void Count(System::Object* target) { ++static_cast<Nakri::Box<int32_t>*>(target)->GetValue(); }
    };
    auto* count = Nakri::Box<int32_t>::New(0);
    GameSoundSource* source = Play();
    Guarded(
        [&]
        {
            source->OnFinished(Game::SoundFinished::New(count, &Counter::Count));
            source->Stop();
            source->Stop();
        });
    EXPECT_EQ(count->GetValue(), 1);
    // The callback is dropped once it has run, so the recycled source cannot call it for a later
    // sound.
    EXPECT_EQ(source->onFinished, nullptr);
}

TEST_F(GameAudioTest, PauseAllSparesMusicAndTheReservedSourceAndStopPausedEndsThePausedOnes)
{
    GameSoundSource* effect = Play();
    GameSoundSource* reserved = manager->reservedSource;
    Guarded(
        [&]
        {
            manager->PlayMusic(clip, true, false, false, 0.0f, 0.0f);
            // Played directly on the reserved wrapper, not through the manager's pool. It loops so
            // that it is still sounding after the 40 frames below.
            reserved->Play(clip, 1.0f, 1.0f, 0.0f, 0.0f)->SetLoop(true);
            manager->PauseAll();
        });
    EXPECT_TRUE(effect->paused);
    EXPECT_FALSE(manager->musicA->paused);
    EXPECT_FALSE(reserved->paused);
    // A paused sound is not timed out.
    AudioFrames(40);
    // 40 frames are 0.625 s, longer than the clip, so the effect would have ended if its time had
    // gone on counting while paused.
    EXPECT_TRUE(effect->playing);
    EXPECT_TRUE(IsPlaying(manager->musicA));
    EXPECT_TRUE(IsPlaying(reserved));

    // Started after PauseAll and therefore not paused: StopPaused has to tell the two effects
    // apart.
    GameSoundSource* unpaused = Play();
    Guarded([&] { manager->StopPaused(); });
    EXPECT_FALSE(effect->playing);
    EXPECT_FALSE(effect->paused);
    EXPECT_TRUE(unpaused->playing);
    // One playing and nine free make up the ten again: the paused effect went back to the pool,
    // while music and the reserved source are in neither count.
    EXPECT_EQ(PlayingCount(), 1);
    EXPECT_EQ(FreeCount(), 9);

    Guarded([&] { manager->PauseAll(); });
    Guarded([&] { manager->ResumeAll(); });
    EXPECT_FALSE(unpaused->paused);
    EXPECT_TRUE(IsPlaying(unpaused));
}

TEST_F(GameAudioTest, ACrossFadeAlternatesTheMusicSourcesAndASecondOneSwitchesBack)
{
    CorvaEngine::AudioClip* second = MakeClip(2.0f);
    CorvaEngine::AudioClip* third = MakeClip(2.0f);
    Guarded([&] { manager->PlayMusic(clip, true, true, true, 0.5f, 1.0f); });
    EXPECT_EQ(manager->currentMusic, manager->musicA);
    // A fade-in starts from silence; the volume only rises with the frames that follow.
    EXPECT_EQ(manager->musicA->volume, 0.0f);
    AudioFrames(40);
    EXPECT_FLOAT_EQ(manager->musicA->volume, 1.0f);

    Guarded([&] { manager->PlayMusic(second, true, true, true, 0.5f, 1.0f); });
    EXPECT_EQ(manager->currentMusic, manager->musicB);
    // 8 frames are 0.125 s, a quarter of the 0.5 s fade, so both sources are caught partway.
    AudioFrames(8);
    EXPECT_TRUE(manager->musicA->playing);
    EXPECT_LT(manager->musicA->volume, 1.0f);
    EXPECT_GT(manager->musicB->volume, 0.0f);

    // During the fade: back to the first source, which drops its fade-out
    // and plays the new clip.
    Guarded([&] { manager->PlayMusic(third, true, true, true, 0.5f, 1.0f); });
    EXPECT_EQ(manager->currentMusic, manager->musicA);
    // 80 frames are 1.25 s, well past both fades. Had the first source kept its old fade-out, it
    // would not be playing at full volume now.
    AudioFrames(80);
    EXPECT_TRUE(manager->musicA->playing);
    EXPECT_FLOAT_EQ(manager->musicA->volume, 1.0f);
    CorvaEngine::AudioClip* playingClip = nullptr;
    Guarded([&] { playingClip = manager->musicA->source->get_clip(); });
    EXPECT_EQ(playingClip, third);
    // The other one faded out and stopped; music is never pooled.
    EXPECT_FALSE(manager->musicB->playing);
    EXPECT_EQ(FreeCount(), 10);

    // Without a cross-fade the clip replaces the old one on the same source.
    Guarded([&] { manager->PlayMusic(second, false, false, false, 0.0f, 0.0f); });
    EXPECT_EQ(manager->currentMusic, manager->musicA);
    // Checked without a frame in between: with no fade the volume is set at once.
    EXPECT_EQ(manager->musicA->volume, 1.0f);
}

TEST_F(GameAudioTest, ADetachedSoundDestroysItsObjectWhenItEnds)
{
    CorvaEngine::AudioClip* shortClip = MakeClip(0.1f);
    Guarded([&] { GameAudio::PlayDetached(shortClip); });
    Transform* found = FindActiveTransformWithPath(GameAudio::kDetachedObjectName);
    ASSERT_NE(found, nullptr);
    // The id is kept because the object is about to be destroyed; looking it up then gives null,
    // where a pointer would dangle.
    const int32_t id = found->GetGameObject().GetInstanceID();
    AudioFrame();
    // The clip has 4800 samples, so this first short render ends before the clip does and the
    // object has to be there still.
    RenderPeak(2048);
    EXPECT_NE(GetObjectTable()->Find(id), nullptr);
    // The kit ends the channel once the mix has passed the clip.
    for (int32_t i = 0; i < 20 && GetObjectTable()->Find(id) != nullptr; ++i)
    {
        // Mix first, then update: the mix carries the channel past its end and the update lets the
        // scene react. The limit of 20 rounds makes a sound that never ends fail the test instead
        // of hanging it.
        RenderPeak(4800);
        AudioFrame();
    }
    EXPECT_EQ(GetObjectTable()->Find(id), nullptr);
}

TEST_F(GameAudioTest, AOneShotPlaysOnTheTopFreeSourceWithoutTakingItFromThePool)
{
    GameSoundSource* top = manager->freeSources->Peek();
    Guarded([&] { manager->PlayOneShot(clip, 1.0f); });
    EXPECT_EQ(FreeCount(), 10);
    EXPECT_EQ(manager->freeSources->Peek(), top);
    EXPECT_EQ(PlayingCount(), 0);
    // The engine source sounds while its wrapper still counts as free, so the manager does not
    // track the one-shot as a playing sound.
    EXPECT_TRUE(IsPlaying(top));
    AudioFrame();
    EXPECT_GT(RenderPeak(2048), 0.2f);
}

TEST_F(GameAudioTest, TheSceneLoadReleaseReturnsEachSourceOnceAndALaterStopLeavesThePoolAlone)
{
    manager->releaseOnSceneLoad = true;
    GameSoundSource* first = Play();
    GameSoundSource* second = Play();
    // Called directly, so the release is tested without loading a scene.
    Guarded([&] { manager->OnSceneLoaded(); });
    EXPECT_EQ(PlayingCount(), 0);
    EXPECT_EQ(FreeCount(), 10);
    EXPECT_FALSE(first->playing);
    // A stop after the release and a release of a free wrapper change nothing.
    Guarded(
        [&]
        {
            first->Stop();
            // This wrapper is already free. Adding it again would put it in the pool twice, and
            // two later plays would share one source.
            manager->Release(second);
        });
    EXPECT_EQ(FreeCount(), 10);
    // Every source handed out next is a different one.
    std::vector<CorvaEngine::AudioSource*> sources;
    // Ten plays empty the pool, so a wrapper listed twice would show up as an equal pair below.
    for (int32_t i = 0; i < 10; ++i)
        sources.push_back(Play()->source.Get());
    for (size_t i = 0; i < sources.size(); ++i)
        for (size_t j = i + 1; j < sources.size(); ++j)
            EXPECT_NE(sources[i], sources[j]);
    EXPECT_EQ(FreeCount(), 0);
}

TEST_F(GameAudioTest, FadesReachTheirTargetAndAStoppingFadeOutReturnsEverySource)
{
    GameSoundSource* first = Play();
    GameSoundSource* second = Play(0.5f);
    Guarded([&] { first->FadeTo(0.25f, 0.25f); });
    // 20 frames are 0.3125 s, enough for the 0.25 s fade.
    AudioFrames(20);
    EXPECT_FLOAT_EQ(first->volume, 0.25f);
    EXPECT_FLOAT_EQ(SourceVolume(first), 0.25f);
    // A stopped fade leaves the volume where it was.
    Guarded([&] { first->FadeTo(1.0f, 1.0f); });
    // Only 0.0625 s of a one-second fade, so the volume has left 0.25 but is far from 1.
    AudioFrames(4);
    Guarded([&] { first->StopFade(); });
    const float held = first->volume;
    EXPECT_GT(held, 0.25f);
    AudioFrames(4);
    // Exact equality, since a stopped fade must not write the volume again. By now 28 frames have
    // passed, 0.4375 s, so the 0.5 s clip is still playing.
    EXPECT_EQ(first->volume, held);

    Guarded([&] { manager->FadeOutAll(true, 0.125f); });
    AudioFrames(12);
    EXPECT_FALSE(first->playing);
    EXPECT_FALSE(second->playing);
    EXPECT_EQ(PlayingCount(), 0);
    EXPECT_EQ(FreeCount(), 10);
}

TEST_F(GameAudioTest, ASoundWhoseClipIsDestroyedEndsAtTheNextUpdate)
{
    // Two seconds long, so a single frame cannot end it by time; only the loss of the clip can.
    CorvaEngine::AudioClip* doomed = MakeClip(2.0f);
    GameSoundSource* source = nullptr;
    Guarded([&] { source = manager->Play(doomed); });
    // Plays a different clip, to show that the update ends just the sound that lost its own.
    GameSoundSource* other = Play();
    DestroyClip(doomed);
    AudioFrame();
    EXPECT_FALSE(source->playing);
    EXPECT_TRUE(other->playing);
    EXPECT_EQ(PlayingCount(), 1);
}

TEST_F(GameAudioTest, TheManagerOutlivesSceneLoadsAndItsInstanceGoesWithIt)
{
    EXPECT_EQ(GameAudio::Existing(), manager);
    Transform* found = FindActiveTransformWithPath(GameAudio::kGameObjectName);
    ASSERT_NE(found, nullptr);
    // The fixture's destructor calls this again and then finds no manager to destroy.
    ForgetGameAudio();
    EXPECT_EQ(GameAudio::Existing(), nullptr);
}

// ---- Music

class MusicTest : public GameAudioTest
{
protected:
    // Music is driven through static functions, so a track remembered from an earlier test could
    // pass for the current one. Playing null clears it before each test.
    MusicTest()
    {
        Guarded([] { Game::Music::Play(nullptr, false, 0.0f, 0.0f); });
    }
    CorvaEngine::AudioClip* PlayingClip(GameSoundSource* source)
    {
        CorvaEngine::AudioClip* playing = nullptr;
        Guarded([&] { playing = source->source->get_clip(); });
        return playing;
    }
};

TEST_F(MusicTest, TheSameClipOnlyFadesBackIn)
{
    Guarded([&] { Game::Music::Play(clip, true, 0.5f, 1.0f); });
    GameSoundSource* music = manager->currentMusic;
    AudioFrames(40);
    EXPECT_FLOAT_EQ(music->volume, 1.0f);
    Guarded([&] { Game::Music::Play(clip, true, 0.5f, 1.0f); });
    EXPECT_EQ(manager->currentMusic, music);
    // Checked before any frame passes: a restarted playback would be at volume 0 here, as a
    // fade-in begins there.
    EXPECT_FLOAT_EQ(music->volume, 1.0f);
    EXPECT_TRUE(Game::Music::get_IsPlaying());
}

TEST_F(MusicTest, TwoScenesStartingTheSameClipContinueOnePlayback)
{
    CorvaEngine::AudioClip* track = MakeClip(4.0f);
    Game::MusicStarter* first = Add<Game::MusicStarter>(NewObject("Starter"));
    // Set after the component was added but before the first frame, so the starter has to read its
    // fields in the frames that follow.
    first->clip = track;
    first->fadeInTime = 0.25f;
    AudioFrames(30);
    GameSoundSource* music = manager->currentMusic;
    EXPECT_FLOAT_EQ(music->volume, 1.0f);
    // Music is not timed: a mark that a new Play would clear.
    music->elapsed = 123.0f;
    Game::MusicStarter* second = Add<Game::MusicStarter>(NewObject("Starter"));
    second->clip = track;
    AudioFrame();
    EXPECT_EQ(manager->currentMusic, music);
    EXPECT_TRUE(music->playing);
    // The other music source must stay idle; a cross-fade of the track into itself would have
    // started it.
    EXPECT_FALSE((music == manager->musicA ? manager->musicB : manager->musicA)->playing);
    // Not played again.
    EXPECT_EQ(music->elapsed, 123.0f);
}

TEST_F(MusicTest, AStopThatKeepsTheTrackLetsTheSamePlaybackFadeBackIn)
{
    CorvaEngine::AudioClip* track = MakeClip(4.0f);
    Guarded([&] { Game::Music::Play(track, false, 0.0f, 1.0f); });
    GameSoundSource* music = manager->currentMusic;
    AudioFrames(8);
    Guarded([] { Game::Music::Stop(false, 1.0f); });
    // 70 frames are about 1.09 s, just past the one-second fade-out.
    AudioFrames(70);
    EXPECT_EQ(music->volume, 0.0f);
    // Silent but still playing: when the track is kept, the fade-out does not stop the source, so
    // a later Play can raise the same playback again.
    EXPECT_TRUE(music->playing);
    EXPECT_EQ(PlayingClip(music), track);

    Guarded([&] { Game::Music::Play(track, true, 0.5f, 1.0f); });
    EXPECT_EQ(manager->currentMusic, music);
    AudioFrames(40);
    EXPECT_FLOAT_EQ(music->volume, 1.0f);
    EXPECT_TRUE(music->playing);
    EXPECT_FALSE(music == manager->musicB ? manager->musicA->playing : manager->musicB->playing);
}

TEST_F(MusicTest, AStopThatForgetsTheTrackStartsItAgainWithACrossFade)
{
    CorvaEngine::AudioClip* track = MakeClip(4.0f);
    Guarded([&] { Game::Music::Play(track, false, 0.0f, 1.0f); });
    GameSoundSource* first = manager->currentMusic;
    AudioFrames(8);
    Guarded([] { Game::Music::Stop(true, 1.0f); });
    // Reported as not playing at once, although the source itself still has its one-second
    // fade-out to run.
    EXPECT_FALSE(Game::Music::get_IsPlaying());
    // Only an eighth of the fade-out has passed, so the first source is still busy when the track
    // starts again.
    AudioFrames(8);
    Guarded([&] { Game::Music::Play(track, true, 0.5f, 1.0f); });
    GameSoundSource* second = manager->currentMusic;
    // The forgotten track is treated as new even though the clip is the same, so it starts on the
    // other source, from volume 0.
    EXPECT_NE(second, first);
    EXPECT_EQ(PlayingClip(second), track);
    EXPECT_EQ(second->volume, 0.0f);
    // 70 more frames cover both the 0.5 s fade-in and what is left of the one-second fade-out.
    AudioFrames(70);
    EXPECT_FALSE(first->playing);
    EXPECT_TRUE(second->playing);
    EXPECT_FLOAT_EQ(second->volume, 1.0f);
}
} // namespace
} // namespace GameScriptsTests
