/*
 * Checks sprite animation: how an animator turns elapsed time into frames, which events and
 * completion notices it sends, and how clips and libraries are looked up and copied. The fixture
 * builds clips, puts them into a library and attaches an animator to a sprite, whose id then tells
 * which frame is shown. Notices from the two handlers go into one static list, which TakeHeard
 * empties between checks. Most animator tests advance time by calling UpdateAnimation themselves;
 * one drives the real time manager and behaviour updates.
 */
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"

#include "Runtime/Services/Time/TimeManager.h"

#include <limits>
#include <set>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixSpriteAnimation;
using PixToolkit::PixSpriteAnimationClip;
using PixToolkit::PixSpriteAnimationFrame;
using PixToolkit::PixSpriteAnimator;
using Wrap = PixToolkit::PixSpriteAnimationWrapMode;

// The handlers are plain functions without a target object, so what they hear has to go into
// static storage. It outlives a test, and the fixture's constructor clears it.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

void OnEvent(System::Object*, PixSpriteAnimator*, PixSpriteAnimationClip*, int32_t frame)
{
    Heard().push_back("e" + std::to_string(frame));
}

void OnCompleted(System::Object*, PixSpriteAnimator*, PixSpriteAnimationClip* clip)
{
    // Tells a completion without a clip apart, so a test that expects "done" also checks that the
    // notice carried one.
    Heard().push_back(clip != nullptr ? "done" : "done(null)");
}

// The parts of a clip that differ between cases, in the order the braced lists below give them.
// The set holds the frames that trigger an event.
struct ClipShape
{
    int32_t frames;
    float fps;
    Wrap wrap;
    int32_t loopStart;
    std::set<int32_t> events;
};

// Frame k of every clip shows sprite k + 1 of the ten-quad collection, so
// that sprite 0 means "no frame shown".
class AnimatorTest : public SpriteSceneTest
{
protected:
    AnimatorTest() { Heard().clear(); }

    PixSpriteAnimationClip* Clip(const ClipShape& shape, const char* name = "walk")
    {
        PixSpriteAnimationClip* clip = PixSpriteAnimationClip::New();
        clip->name = Text(name);
        clip->fps = shape.fps;
        clip->wrapMode = shape.wrap;
        clip->loopStart = shape.loopStart;
        clip->frames = Nakri::Array<PixSpriteAnimationFrame*>::New(shape.frames);
        for (int32_t k = 0; k < shape.frames; ++k)
        {
            PixSpriteAnimationFrame* frame = PixSpriteAnimationFrame::New();
            frame->spriteCollection = atlas;
            // Ids start at 1, so a clip can have at most ten frames before it runs out of quads.
            frame->spriteId = k + 1;
            frame->triggerEvent = shape.events.count(k) != 0;
            clip->frames->GetData()[k] = frame;
        }
        return clip;
    }
    PixSpriteAnimation* Library(std::vector<PixSpriteAnimationClip*> clips)
    {
        auto* library = Script<PixSpriteAnimation>(*MakeObject("Library"));
        library->clips = Nakri::Array<PixSpriteAnimationClip*>::NewCopying(int32_t(clips.size()), clips.data(),
                                                                           int32_t(clips.size()));
        return library;
    }
    // An animator beside a sprite, listening to both notices.
    PixSpriteAnimator* Animator(PixSpriteAnimation* library)
    {
        // Each call replaces the sprite member, so after a second call Shown reports the newer
        // animator's sprite and not the first one's.
        sprite = NewSprite(atlas, 0, "Walker");
        GameObject* gameObject = static_cast<GameObject*>(GetCachedNativePointer(sprite->get_gameObject()));
        auto* animator = Script<PixSpriteAnimator>(*gameObject);
        animator->library = library;
        // The null target goes with static handlers, which receive it as their unused first
        // argument.
        animator->add_AnimationEventTriggered(PixToolkit::PixAnimationEventHandler::New(nullptr, &OnEvent));
        animator->add_AnimationCompleted(PixToolkit::PixAnimationCompletedHandler::New(nullptr, &OnCompleted));
        return animator;
    }
    // Gives -1 as long as the sprite still has the id 0 it was made with.
    int32_t Shown() const { return sprite->spriteId - 1; }
    static std::vector<std::string> TakeHeard()
    {
        std::vector<std::string> heard;
        // Swapping hands the list over and leaves the shared one empty, so the next check sees new
        // notices alone.
        heard.swap(Heard());
        return heard;
    }

    PixSpriteCollectionData* atlas = TenQuads();
    PixSprite* sprite = nullptr;
};

TEST_F(AnimatorTest, EveryWrapModeShowsItsFramesAndFiresTheEventsItPasses)
{
    // The frame shown after an action and the notices heard during it, in order.
    struct Step
    {
        int32_t frame;
        std::vector<std::string> heard;
    };
    // Loop section plays the frames before loopStart once and then repeats from there: 0 1 2 3 4 2
    // 3 4. Ping-pong of n frames has a cycle of 2n - 2, for 4 frames 0 1 2 3 2 1. For one frame
    // that cycle has length 0, so the case with a single frame needs its own handling to keep
    // showing frame 0.
    struct Case
    {
        const char* name;
        ClipShape clip;
        // Seconds passed to UpdateAnimation in each step; times fps this gives the frames to
        // advance.
        float step;
        Step start;
        std::vector<Step> steps;
        bool playingAtEnd;
    };
    // In the first case 0.25 s at 10 fps is 2.5 frames, so the clip time goes 2.5, 5, 7.5, 10 and
    // the frames shown are 2, 1, 3, 2. The second step passes 3, 0 and 1 and has to fire all three
    // events in that order, although it shows frame 1 alone. A clip played once stays on its last
    // frame, reports completion once and is silent after that.
    const Case cases[] = {
        {"loop, two and a half frames a step",
         {4, 10.0f, Wrap::Loop, 0, {0, 1, 3}},
         0.25f,
         {0, {"e0"}},
         {{2, {"e1"}}, {1, {"e3", "e0", "e1"}}, {3, {"e3"}}, {2, {"e0", "e1"}}},
         true},
        {"loop section from 2 of 5",
         {5, 8.0f, Wrap::LoopSection, 2, {0, 1, 4}},
         0.125f,
         {0, {"e0"}},
         {{1, {"e1"}}, {2, {}}, {3, {}}, {4, {"e4"}}, {2, {}}, {3, {}}, {4, {"e4"}}, {2, {}}},
         true},
        {"once, ends on its last frame",
         {3, 8.0f, Wrap::Once, 0, {2}},
         0.25f,
         {0, {}},
         {{2, {"e2"}}, {2, {"done"}}, {2, {}}},
         false},
        {"once, passing the end in one step",
         {3, 8.0f, Wrap::Once, 0, {1, 2}},
         1.0f,
         {0, {}},
         {{2, {"e1", "e2", "done"}}, {2, {}}},
         false},
        {"ping-pong of 4",
         {4, 8.0f, Wrap::PingPong, 0, {0, 3}},
         0.125f,
         {0, {"e0"}},
         {{1, {}}, {2, {}}, {3, {"e3"}}, {2, {}}, {1, {}}, {0, {"e0"}}, {1, {}}, {2, {}}},
         true},
        {"ping-pong of 1", {1, 8.0f, Wrap::PingPong, 0, {}}, 0.125f, {0, {}}, {{0, {}}, {0, {}}}, true},
        {"single", {1, 8.0f, Wrap::Single, 0, {0}}, 0.125f, {0, {"e0"}}, {{0, {}}, {0, {}}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Guarded(
            [&]
            {
                PixSpriteAnimationClip* clip = Clip(c.clip);
                PixSpriteAnimator* animator = Animator(Library({clip}));
                animator->Play(clip);
                // Play shows the first frame and fires its event at once, before any time has
                // passed.
                EXPECT_EQ(Shown(), c.start.frame);
                EXPECT_EQ(TakeHeard(), c.start.heard);
                for (size_t i = 0; i < c.steps.size(); ++i)
                {
                    SCOPED_TRACE("step " + std::to_string(i + 1));
                    animator->UpdateAnimation(c.step);
                    EXPECT_EQ(Shown(), c.steps[i].frame);
                    EXPECT_EQ(TakeHeard(), c.steps[i].heard);
                }
                // Single counts as not playing right after its frame is shown, and yet it sends no
                // completion notice.
                EXPECT_EQ(animator->get_Playing(), c.playingAtEnd);
            });
    }
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(AnimatorTest, RandomModesStartInsideTheClip)
{
    Guarded(
        [&]
        {
            // RandomFrame picks one frame and stops there; RandomLoop picks where to start and
            // then loops through the whole clip.
            PixSpriteAnimationClip* once = Clip({6, 8.0f, Wrap::RandomFrame, 0, {}}, "flicker");
            PixSpriteAnimationClip* loop = Clip({6, 8.0f, Wrap::RandomLoop, 0, {}}, "idle");
            PixSpriteAnimator* animator = Animator(Library({once, loop}));
            // The start is random, so the checks test the range and are repeated over several
            // rounds on the same animator.
            for (int round = 0; round < 8; ++round)
            {
                animator->Play(once);
                EXPECT_GE(Shown(), 0);
                EXPECT_LT(Shown(), 6);
                EXPECT_FALSE(animator->get_Playing());
                // No previous frame is recorded, although a frame is on show.
                EXPECT_EQ(animator->previousFrame, -1);

                animator->Play(loop);
                const int32_t first = Shown();
                ASSERT_GE(first, 0);
                ASSERT_LT(first, 6);
                EXPECT_TRUE(animator->get_Playing());
                // 0.125 s at 8 fps is one frame, and the remainder by 6 covers a start on the last
                // frame.
                animator->UpdateAnimation(0.125f);
                EXPECT_EQ(Shown(), (first + 1) % 6);
                animator->Stop();
            }
        });
}

TEST_F(AnimatorTest, PlayOfThePlayingClipAtZeroOnlyChangesTheRate)
{
    Guarded(
        [&]
        {
            PixSpriteAnimationClip* clip = Clip({8, 8.0f, Wrap::Loop, 0, {}});
            PixSpriteAnimator* animator = Animator(Library({clip}));
            animator->Play(clip);
            animator->UpdateAnimation(0.25f);
            EXPECT_EQ(Shown(), 2);
            // The clip is already playing and the start time is 0, so it carries on from its place
            // and just takes the new rate.
            animator->Play(clip, 0.0f, 16.0f);
            EXPECT_EQ(Shown(), 2);
            // clipTime counts frames and not seconds: 0.25 s at 8 fps is 2. A change of rate
            // therefore leaves the frame as it is.
            EXPECT_EQ(animator->clipTime, 2.0f);
            EXPECT_EQ(animator->get_ClipFps(), 16.0f);
            animator->UpdateAnimation(0.25f);
            // 2 frames and 0.25 s at 16 fps make 2 + 4 = 6.
            EXPECT_EQ(Shown(), 6);
            // A start time restarts it, at the clip's own rate.
            animator->Play(clip, 0.5f);
            // 0.5 s at the clip's 8 fps is frame 4; the earlier 16 fps does not carry over to a
            // restart.
            EXPECT_EQ(Shown(), 4);
            EXPECT_EQ(animator->get_ClipFps(), 8.0f);
            EXPECT_EQ(animator->get_ClipTimeSeconds(), 0.5f);
        });
}

TEST_F(AnimatorTest, PlayFromFrameStartsJustInsideTheFrame)
{
    Guarded(
        [&]
        {
            PixSpriteAnimationClip* clip = Clip({5, 10.0f, Wrap::Loop, 0, {}});
            PixSpriteAnimator* animator = Animator(Library({clip}));
            animator->PlayFromFrame(clip, 3);
            EXPECT_EQ(Shown(), 3);
            // The extra 0.001 keeps the frame steady under truncation: a time meant as 3 that
            // rounded slightly low would show frame 2.
            EXPECT_NEAR(animator->clipTime, 3.001f, 1e-4f);
            EXPECT_EQ(animator->get_CurrentFrame(), 3);
            // By name, and from the current clip.
            animator->PlayFromFrame(Text("walk"), 1);
            EXPECT_EQ(Shown(), 1);
            // Without a clip argument the current clip is used, here the one the name lookup
            // started.
            animator->PlayFromFrame(4);
            EXPECT_EQ(Shown(), 4);
        });
}

TEST_F(AnimatorTest, ClipTimesOutsideTheIntegerRangeShowFramesInsideTheClip)
{
    // A frame rate from data can be NaN or huge: the clip time then is too.
    Guarded(
        [&]
        {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            const float huge = 1.0e30f;
            // Converting such a float to an integer is undefined in C++, so the animator has to
            // deal with these clip times before it uses them as an index. Negative rates run the
            // time below zero, where a plain remainder would be negative too.
            for (const float fps : {nan, huge, -huge})
            {
                PixSpriteAnimationClip* clip = Clip({5, fps, Wrap::Loop, 0, {}});
                PixSpriteAnimator* animator = Animator(Library({clip}));
                animator->Play(clip);
                animator->UpdateAnimation(0.5f);
                // Both the computed frame and the sprite are checked, since one could be in range
                // while the other is not.
                const int32_t frame = animator->get_CurrentFrame();
                EXPECT_GE(frame, 0) << fps;
                EXPECT_LT(frame, 5) << fps;
                EXPECT_GE(Shown(), 0) << fps;
                EXPECT_LT(Shown(), 5) << fps;
            }
        });
}

TEST_F(AnimatorTest, ShowingAFrameAtATimeFiresItsEventEvenWhenItIsShownAlready)
{
    Guarded(
        [&]
        {
            PixSpriteAnimationClip* clip = Clip({5, 8.0f, Wrap::Loop, 0, {2}});
            PixSpriteAnimator* animator = Animator(Library({clip}));
            // 0.25 s at 8 fps is frame 2, the one frame that has an event.
            animator->Play(clip, 0.25f);
            EXPECT_EQ(TakeHeard(), std::vector<std::string>{"e2"});
            // With a start time other than 0 this is a restart, so the event fires again although
            // frame 2 is on show already.
            animator->Play(clip, 0.25f);
            EXPECT_EQ(TakeHeard(), std::vector<std::string>{"e2"});
            // A frame change without events, then to the same frame: nothing.
            animator->SetFrame(2, false);
            EXPECT_EQ(TakeHeard(), std::vector<std::string>{});
            // Frame 1 has no event, so silence is right here even with events switched on.
            animator->SetFrame(1);
            EXPECT_EQ(TakeHeard(), std::vector<std::string>{});
            // SetFrame wraps, both ways, and fires the frame it lands on.
            animator->SetFrame(7);
            // 7 wraps to 7 - 5 = 2.
            EXPECT_EQ(Shown(), 2);
            // The wrapped index is stored, not the 7 that was asked for.
            EXPECT_EQ(animator->lastSetFrame, 2);
            EXPECT_EQ(TakeHeard(), std::vector<std::string>{"e2"});
            animator->SetFrame(-3);
            // -3 wraps to -3 + 5 = 2, and -1 below to 4. The C++ remainder of a negative number is
            // not positive, so wrapping needs more than one % operation.
            EXPECT_EQ(Shown(), 2);
            animator->SetFrame(-1);
            EXPECT_EQ(Shown(), 4);
        });
}

TEST_F(AnimatorTest, PausesHoldTimeAndFrame)
{
    Guarded(
        [&]
        {
            PixSpriteAnimationClip* clip = Clip({8, 8.0f, Wrap::Loop, 0, {}});
            PixSpriteAnimator* animator = Animator(Library({clip}));
            // This second animator shares nothing with the first but the static global pause.
            PixSpriteAnimator* other = Animator(Library({clip}));
            animator->Play(clip);
            other->Play(clip);
            animator->Pause();
            EXPECT_TRUE(animator->get_Paused());
            // A paused animator still counts as playing; the pause is held beside that state and
            // does not replace it.
            EXPECT_TRUE(animator->get_Playing());
            animator->UpdateAnimation(0.25f);
            EXPECT_EQ(animator->clipTime, 0.0f);
            animator->Resume();
            PixSpriteAnimator::set_GlobalPause(true);
            EXPECT_TRUE(PixSpriteAnimator::get_GlobalPause());
            animator->UpdateAnimation(0.25f);
            other->UpdateAnimation(0.25f);
            EXPECT_EQ(animator->clipTime, 0.0f);
            EXPECT_EQ(other->clipTime, 0.0f);
            // The global pause leaves no mark in the animator's own state, and Resume has removed
            // the mark of its own pause, so the playing bit is the one left.
            EXPECT_EQ(animator->state, PixSpriteAnimator::kPlayingBit);
            // The flag is static, so it has to be cleared here or animators in later tests would
            // stand still.
            PixSpriteAnimator::set_GlobalPause(false);
            animator->UpdateAnimation(0.25f);
            // Just the last 0.25 s count, 2 frames at 8 fps; the time spent in the pauses is not
            // made up afterwards.
            EXPECT_EQ(animator->clipTime, 2.0f);
        });
}

TEST_F(AnimatorTest, BadClipsAndNamesAreLoggedAndStop)
{
    Guarded(
        [&]
        {
            PixSpriteAnimationClip* clip = Clip({4, 8.0f, Wrap::Loop, 0, {}});
            // No frames at all, which is unlike a null clip: it is found and accepted, but has
            // nothing to show.
            PixSpriteAnimationClip* bare = Clip({0, 8.0f, Wrap::Loop, 0, {}}, "bare");
            PixSpriteAnimator* animator = Animator(Library({clip, bare}));
            animator->Play(clip);
            animator->UpdateAnimation(0.25f);
            TakeHeard();

            // A clip without frames shows nothing and stops.
            animator->Play(bare);
            EXPECT_FALSE(animator->get_Playing());
            // The sprite keeps frame 2 of the earlier clip, from 0.25 s at 8 fps.
            EXPECT_EQ(Shown(), 2);
            animator->UpdateAnimation(0.25f);
            animator->SetFrame(3);
            EXPECT_EQ(Shown(), 2);
            // Play logs the single error; updating and setting a frame on the empty clip
            // afterwards do nothing and add none.
            EXPECT_EQ(TakeErrors().size(), 1u);

            // No clip: logged, completion reported, stopped.
            for (auto play :
                 {+[](PixSpriteAnimator* a) { a->Play(static_cast<PixSpriteAnimationClip*>(nullptr)); },
                  +[](PixSpriteAnimator* a) { a->PlayFromFrame(static_cast<PixSpriteAnimationClip*>(nullptr), 2); },
                  +[](PixSpriteAnimator* a) { a->Play(Text("run")); }})
            {
                // Started again each time, so that a stop can be seen. The plus signs above turn
                // the lambdas into function pointers, which gives the list one element type.
                animator->Play(clip);
                play(animator);
                EXPECT_FALSE(animator->get_Playing());
                // The notice carries a clip even though the request had none, or "done(null)"
                // would be heard.
                EXPECT_EQ(TakeHeard(), std::vector<std::string>{"done"});
                EXPECT_FALSE(TakeErrors().empty());
            }
            // A name not found with a start time does nothing but log.
            animator->Play(clip);
            animator->Play(Text("run"), 0.5f);
            // Unlike Play with a name alone, which stops the animator, this overload leaves the
            // clip running.
            EXPECT_TRUE(animator->get_Playing());
            EXPECT_EQ(TakeErrors().size(), 1u);
        });
}

TEST_F(AnimatorTest, AnAnimatorWithoutASpriteSwitchesItselfOff)
{
    Guarded(
        [&]
        {
            auto* animator = Script<PixSpriteAnimator>(*MakeObject("Lonely"));
            // Without a sprite to drive, the animator logs an error and disables itself while it
            // is being set up.
            EXPECT_FALSE(animator->get_enabled());
            EXPECT_EQ(animator->get_Sprite(), nullptr);
            EXPECT_FALSE(TakeErrors().empty());
        });
}

TEST_F(AnimatorTest, AddComponentShowsTheClipsFirstFrame)
{
    Guarded(
        [&]
        {
            PixSpriteAnimationClip* clip = Clip({4, 8.0f, Wrap::Loop, 0, {}});
            PixSpriteAnimation* library = Library({Clip({3, 8.0f, Wrap::Loop, 0, {}}), clip});
            // The other clip's first frame is sprite 1, so sprite 6 proves that clip 1 of the
            // library was chosen.
            clip->frames->GetData()[0]->spriteId = 6;
            sprite = NewSprite(atlas, 0, "Added");
            PixSpriteAnimator* animator = PixSpriteAnimator::AddComponent(sprite->get_gameObject(), library, 1);
            ASSERT_NE(animator, nullptr);
            EXPECT_EQ(animator->get_Library(), library);
            // The first frame shows straight away, without an update, while the animator remains
            // stopped.
            EXPECT_EQ(sprite->spriteId, 6);
            EXPECT_FALSE(animator->get_Playing());
        });
}

// The clock's time in seconds. It is static because the time manager takes a plain function, which
// cannot carry state of its own.
double& Now()
{
    static double now = 0.0;
    return now;
}
double Clock()
{
    return Now();
}

// Start plays the default clip when asked to; Update advances by the scaled
// frame time: a time scale of 0.5 and frames of 0.25 s at 8 fps move one
// frame per frame.
TEST_F(AnimatorTest, MessagesStartAutomaticallyAndUpdateOnScaledTime)
{
    Now() = 10.0;
    TimeManager::SetTimeSource(&Clock);
    TimeManager* time = NewTestObject<TimeManager>();
    time->Reset();
    LoadTimeSettings(*time, 0.25f, 100.0f, 0.5f);
    time->ResetTime(true);
    SetGameManager(kManagerTimeManager, time);
    // The clock has to move before the time manager reads it, and the manager has to update before
    // the behaviours do, or they would work with the previous frame's time.
    auto frame = [&]
    {
        Now() += 0.25;
        time->Update();
        GetBehaviourManager()->Update();
        calls->Update(kRunDynamicFrameRate);
    };
    frame();
    frame();
    Guarded(
        [&]
        {
            PixSpriteAnimationClip* clip = Clip({8, 8.0f, Wrap::Loop, 0, {}});
            sprite = NewSprite(atlas, 0, "Auto");
            GameObject* gameObject = static_cast<GameObject*>(GetCachedNativePointer(sprite->get_gameObject()));
            // Inactive while the script is added and filled in, so that its start-up messages find
            // the library, the clip id and the automatic flag already set.
            gameObject->SetActive(false);
            auto* animator = Script<PixSpriteAnimator>(*gameObject);
            animator->library = Library({Clip({3, 8.0f, Wrap::Loop, 0, {}}), clip});
            // Clip 1 has 8 frames; clip 0 has 3 and would wrap before the four frames below are
            // over.
            animator->defaultClipId = 1;
            animator->playAutomatically = true;
            gameObject->SetActive(true);
            std::vector<int32_t> shown;
            for (int i = 0; i < 4; ++i)
            {
                frame();
                shown.push_back(Shown());
            }
            EXPECT_EQ(animator->get_CurrentClip(), clip);
            // Start and the first Update fall in the same frame, so the list begins with 1 and not
            // 0. A frame advances 0.25 * 0.5 * 8 = 1.
            EXPECT_EQ(shown, std::vector<int32_t>({1, 2, 3, 4}));
        });
    // The manager is taken out of its slot before it is destroyed, so that no stale pointer stays
    // behind, and the time source is reset because it is static too.
    SetGameManager(kManagerTimeManager, nullptr);
    DestroySingleObject(time);
    TimeManager::SetTimeSource(nullptr);
}

using LibraryTest = AnimatorTest;

TEST_F(LibraryTest, LookupsSkipNullAndEmptyClips)
{
    Guarded(
        [&]
        {
            PixSpriteAnimationClip* noCollection = Clip({2, 8.0f, Wrap::Loop, 0, {}}, "ghost");
            // A clip is judged by its first frame: without a collection, or with a negative sprite
            // id, it is not valid even though it has frames.
            noCollection->frames->GetData()[0]->spriteCollection = nullptr;
            PixSpriteAnimationClip* noSprite = Clip({2, 8.0f, Wrap::Loop, 0, {}}, "gone");
            noSprite->frames->GetData()[0]->spriteId = -1;
            PixSpriteAnimationClip* empty = Clip({0, 8.0f, Wrap::Loop, 0, {}}, "empty");
            PixSpriteAnimationClip* walk = Clip({2, 8.0f, Wrap::Loop, 0, {}}, "walk");
            PixSpriteAnimationClip* walkAgain = Clip({2, 8.0f, Wrap::Loop, 0, {}}, "walk");
            // The ids are positions in this list, null included, so the first walk clip is 4 and
            // the second 5.
            PixSpriteAnimation* library = Library({nullptr, empty, noCollection, noSprite, walk, walkAgain});
            EXPECT_EQ(library->GetClipByName(Text("walk")), walk);
            // Names need not be unique; the first match wins.
            EXPECT_EQ(library->GetClipIdByName(Text("walk")), 4);
            EXPECT_EQ(library->GetClipIdByName(Text("run")), -1);
            EXPECT_EQ(library->GetClipByName(Text("run")), nullptr);
            // A search by clip compares the object itself. This one is found at 5 although an
            // earlier clip has the same name, and an equal-looking clip outside the library gives
            // -1.
            EXPECT_EQ(library->GetClipIdByClip(walkAgain), 5);
            EXPECT_EQ(library->GetClipIdByClip(Clip({1, 8.0f, Wrap::Loop, 0, {}})), -1);
            EXPECT_EQ(library->GetClipIdByClip(nullptr), -1);
            const struct
            {
                int32_t id;
                // Ids below 0 or past the last clip give null without an error, and so does the
                // clip without frames at 1.
                PixSpriteAnimationClip* clip;
            } ids[] = {{-1, nullptr}, {0, nullptr}, {1, nullptr}, {4, walk}, {6, nullptr}};
            for (const auto& c : ids)
                EXPECT_EQ(library->GetClipById(c.id), c.clip) << c.id;
            // Passes over ids 0 to 3: null, no frames, no collection, no sprite.
            EXPECT_EQ(library->get_FirstValidClip(), walk);
            empty->name = Text("");
            empty->frames = Clip({1, 8.0f, Wrap::Loop, 0, {}})->frames;
            EXPECT_TRUE(empty->get_Empty());

            // A library whose clips were not filled in must answer lookups with null as well.
            auto* none = Script<PixSpriteAnimation>(*MakeObject("None"));
            EXPECT_EQ(none->GetClipByName(Text("walk")), nullptr);
            EXPECT_EQ(none->get_FirstValidClip(), nullptr);
        });
}

TEST_F(LibraryTest, CopiesShareNoFramesAndSingleClipsKeepOne)
{
    Guarded(
        [&]
        {
            PixSpriteAnimationClip* source = Clip({3, 12.0f, Wrap::PingPong, 1, {1}}, "swim");
            source->frames->GetData()[1]->eventInfo = Text("splash");
            source->frames->GetData()[1]->eventValueA = 7;
            // A null frame has to stay null in the copy, in the same place, so that later frames
            // keep their index. The loop below stops at 2 for this reason.
            source->frames->GetData()[2] = nullptr;
            PixSpriteAnimationClip* copy = PixSpriteAnimationClip::NewCopy(source);
            EXPECT_EQ(System::String::ToUtf8(copy->name), "swim");
            EXPECT_EQ(copy->fps, 12.0f);
            EXPECT_EQ(copy->loopStart, 1);
            EXPECT_EQ(copy->wrapMode, Wrap::PingPong);
            ASSERT_EQ(copy->FrameCount(), 3);
            EXPECT_NE(copy->frames, source->frames);
            for (int32_t i = 0; i < 2; ++i)
            {
                // The frames are new objects, so changing the copy leaves the source alone, while
                // the sprite collection they refer to is shared.
                EXPECT_NE(copy->frames->GetData()[i], source->frames->GetData()[i]);
                EXPECT_EQ(copy->frames->GetData()[i]->spriteId, source->frames->GetData()[i]->spriteId);
                EXPECT_EQ(copy->frames->GetData()[i]->spriteCollection.Get(), atlas);
            }
            EXPECT_EQ(copy->frames->GetData()[2], nullptr);
            EXPECT_TRUE(copy->frames->GetData()[1]->triggerEvent);
            EXPECT_EQ(System::String::ToUtf8(copy->frames->GetData()[1]->eventInfo), "splash");
            EXPECT_EQ(copy->frames->GetData()[1]->eventValueA, 7);

            // Copying a clip without a frame array replaces the three frames the copy had with
            // null, and does so without an error.
            source->frames = nullptr;
            copy->CopyFrom(source);
            EXPECT_EQ(copy->frames, nullptr);
            EXPECT_TRUE(TakeErrors().empty());

            PixSpriteAnimationClip* single = Clip({3, 8.0f, Wrap::Single, 0, {}}, "pose");
            PixSpriteAnimationClip* kept = PixSpriteAnimationClip::NewCopy(single);
            // A Single clip shows one frame, so copying keeps the first of the three and logs an
            // error that names the clip.
            ASSERT_EQ(kept->FrameCount(), 1);
            EXPECT_EQ(kept->frames->GetData()[0]->spriteId, 1);
            const std::vector<std::string> errors = TakeErrors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("pose"), std::string::npos);

            kept->Clear();
            EXPECT_TRUE(kept->get_Empty());
            // Clear puts back the default rate of 30 instead of 0.
            EXPECT_EQ(kept->fps, 30.0f);
            EXPECT_EQ(System::String::ToUtf8(PixSpriteAnimationClip::New()->name),
                      PixSpriteAnimationClip::kDefaultName);
        });
}

TEST_F(LibraryTest, FrameCopiesAndTriggers)
{
    Guarded(
        [&]
        {
            PixSpriteAnimationFrame* source = PixSpriteAnimationFrame::New();
            source->spriteCollection = atlas;
            source->spriteId = 4;
            source->triggerEvent = true;
            source->eventInfo = Text("step");
            source->eventValueA = 3;
            source->eventValueB = 0.5f;
            PixSpriteAnimationFrame* frame = PixSpriteAnimationFrame::New();
            // With false, the sprite is copied and the trigger data left out.
            frame->CopyFrom(source, false);
            EXPECT_EQ(frame->spriteId, 4);
            EXPECT_FALSE(frame->triggerEvent);
            // The other half of the copy: the trigger flag and its event values, without touching
            // the sprite.
            frame->CopyTriggerFrom(source);
            EXPECT_TRUE(frame->triggerEvent);
            EXPECT_EQ(frame->eventValueA, 3);
            EXPECT_EQ(frame->eventValueB, 0.5f);
            frame->ClearTrigger();
            EXPECT_FALSE(frame->triggerEvent);
            EXPECT_EQ(frame->eventValueA, 0);
            EXPECT_EQ(frame->eventValueB, 0.0f);
            EXPECT_EQ(System::String::ToUtf8(frame->eventInfo), "");
            // Clearing the trigger leaves the sprite of the frame in place.
            EXPECT_EQ(frame->spriteId, 4);
        });
}
} // namespace
} // namespace SpriteToolkitTests
