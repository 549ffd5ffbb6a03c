/*
 * Tests the toolkit's legacy sprite components: an animated sprite that hands its work to a
 * separate animator, a touch button with its sprites, notices and sounds, a helper that derives
 * scales from a camera, and a shader override on a text mesh. The fixtures share one pattern:
 * build an object while it is inactive, fill in its fields, then activate it, so that wake-up and
 * start-up code sees the finished settings. Tests then call methods directly or queue touches and
 * step frames, and read back sprite ids, recorded notices, logged errors or mixed audio. Several
 * components keep static state (the toolkit camera instance, the global pause, the current
 * helper), which has to be put back so that it does not reach the next test.
 */
#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/Legacy/PixAnimatedSprite.h"
#include "Game/SpriteToolkit/Legacy/PixButton.h"
#include "Game/SpriteToolkit/Legacy/PixPixelPerfectHelper.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Shader.h"
#include "Platform/SoundKit/SoundKitTesting.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/TestSupport/WavBytes.h"
#include "tests/Game/SpriteToolkit/UITextTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixAnimatedSprite;
using PixToolkit::PixButton;
using PixToolkit::PixPixelPerfectHelper;
using PixToolkit::PixSpriteAnimation;
using PixToolkit::PixSpriteAnimationClip;
using PixToolkit::PixSpriteAnimationFrame;
using PixToolkit::PixSpriteAnimator;
using Wrap = PixToolkit::PixSpriteAnimationWrapMode;

// ---- the obsolete animated sprite

class AnimatedSpriteTest : public SpriteSceneTest
{
protected:
    // Frame k shows sprite k + 1 of the ten quads; events where asked.
    PixSpriteAnimationClip* Clip(const char* name, int32_t frames, Wrap wrap = Wrap::Loop, int32_t eventFrame = -1)
    {
        PixSpriteAnimationClip* clip = PixSpriteAnimationClip::New();
        clip->name = Text(name);
        // At 10 fps a frame lasts 0.1 s. The times passed to UpdateAnimation below count on this:
        // 0.25 s from the start of a clip lands in frame 2.
        clip->fps = 10.0f;
        clip->wrapMode = wrap;
        clip->frames = Nakri::Array<PixSpriteAnimationFrame*>::New(frames);
        for (int32_t k = 0; k < frames; ++k)
        {
            PixSpriteAnimationFrame* frame = PixSpriteAnimationFrame::New();
            frame->spriteCollection = atlas;
            frame->spriteId = k + 1;
            // The default eventFrame of -1 equals no k, so a clip made without that argument has
            // no event frame.
            frame->triggerEvent = k == eventFrame;
            // The value tells the frames apart in a notice: the event on frame 2 must carry 102.
            frame->eventValueA = 100 + k;
            clip->frames->GetData()[k] = frame;
        }
        return clip;
    }
    // The position in the array is the clip id the tests use: idle 0, walk 1, jump 2. Walk has its
    // event on frame 2, and jump is the one that plays once and so can complete. Reordering them
    // breaks the ids and the expected notices.
    PixSpriteAnimation* NewLibrary()
    {
        auto* made = Script<PixSpriteAnimation>(*MakeObject("Library"));
        std::vector<PixSpriteAnimationClip*> clips = {Clip("idle", 2), Clip("walk", 4, Wrap::Loop, 2),
                                                      Clip("jump", 2, Wrap::Once)};
        made->clips = ArrayOf(clips);
        return made;
    }
    // Builds the sprite with the legacy fields naming clip 1, the walk. The callback runs after
    // these defaults and before activation, so it can override a field or add a component that
    // start-up must find already there.
    PixAnimatedSprite* NewAnimated(const std::function<void(GameObject&, PixAnimatedSprite*)>& configure = {})
    {
        GameObject* gameObject = MakeObject("Animated", false);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        auto* made = Script<PixAnimatedSprite>(*gameObject);
        made->collection = atlas;
        made->legacyLibrary = library;
        made->legacyClipId = 1;
        made->legacyPlayAutomatically = true;
        if (configure)
            configure(*gameObject, made);
        gameObject->SetActive(true);
        // The mesh exists only once the object has been activated, so it can't be adopted any
        // earlier.
        if (made->mesh)
            Adopt(made->mesh.Get());
        return made;
    }
    // Counts the animators on the sprite's object and below it, so that a second one made by
    // mistake shows up wherever it was put.
    static int32_t Animators(PixAnimatedSprite* sprite)
    {
        int32_t count = 0;
        Guarded(
            [&]
            {
                Nakri::Array<CorvaEngine::Component*>* found =
                    sprite->GetComponentsInChildren(PixSpriteAnimator::StaticClass()->GetSystemType(), true);
                count = Nakri::Array<CorvaEngine::Component*>::LengthOf(found);
            });
        return count;
    }

    // Members are initialised in the order they are declared, and NewLibrary reads atlas through
    // Clip. Declaring library first would store an uninitialised pointer in each frame.
    PixSpriteCollectionData* atlas = TenQuads();
    PixSpriteAnimation* library = NewLibrary();
};

// Covers both ways to get an animator. In the first half it is made from the legacy fields; in the
// second one is already on the object and must be kept, settings included.
TEST_F(AnimatedSpriteTest, OneAnimatorIsMadeFromTheLegacyFieldsOrAnExistingOneIsUsed)
{
    PixAnimatedSprite* sprite = NewAnimated();
    EXPECT_EQ(Animators(sprite), 1);
    PixSpriteAnimator* animator = nullptr;
    Guarded([&] { animator = sprite->get_SpriteAnimator(); });
    EXPECT_EQ(animator->get_Library(), library);
    EXPECT_EQ(animator->get_DefaultClipId(), 1);
    EXPECT_TRUE(animator->playAutomatically);
    // Asking again must give back the same animator, not make another from the legacy fields.
    Guarded([&] { EXPECT_EQ(sprite->get_SpriteAnimator(), animator); });
    EXPECT_EQ(Animators(sprite), 1) << "made once";

    PixSpriteAnimation* other = Script<PixSpriteAnimation>(*MakeObject("Other"));
    PixSpriteAnimator* existing = nullptr;
    // The existing animator differs from the legacy fields in its library, in its clip id (0
    // against 1) and in not playing automatically. If start-up copied any of these over, one of
    // the checks below would fail.
    PixAnimatedSprite* beside = NewAnimated(
        [&](GameObject& gameObject, PixAnimatedSprite*)
        {
            existing = Script<PixSpriteAnimator>(gameObject);
            existing->library = other;
            existing->defaultClipId = 0;
        });
    Guarded([&] { EXPECT_EQ(beside->get_SpriteAnimator(), existing); });
    EXPECT_EQ(existing->get_Library(), other) << "left as it was";
    EXPECT_EQ(existing->get_DefaultClipId(), 0);
    EXPECT_FALSE(existing->playAutomatically);
    EXPECT_EQ(Animators(beside), 1);
}

// Drives the sprite through its older interface and looks for the effect on the animator or on the
// shown sprite. The cases run in order on one sprite, so each starts from the state the one before
// it left.
TEST_F(AnimatedSpriteTest, EveryForwarderReachesTheAnimator)
{
    PixAnimatedSprite* sprite = NewAnimated();
    PixSpriteAnimator* animator = sprite->animatorCache.Get();
    ASSERT_NE(animator, nullptr);
    PixSpriteAnimationClip* walk = library->clips->GetData()[1];
    PixSpriteAnimationClip* jump = library->clips->GetData()[2];
    using Act = std::function<void(PixAnimatedSprite*)>;
    using Check = std::function<bool(PixAnimatedSprite*, PixSpriteAnimator*)>;
    // Frame k shows sprite k + 1, which gives the expected ids: PlayFromFrame(3) must show sprite
    // 4, and frame 2 of the walk sprite 3. Some cases need their predecessor: Resume proves
    // something only because Pause ran just before it. Inserting or moving a case can therefore
    // change what others test.
    const struct
    {
        const char* name;
        Act act;
        Check check;
    } cases[] = {
        {"Play()", [](PixAnimatedSprite* s) { s->Play(); },
         [&](PixAnimatedSprite*, PixSpriteAnimator* a) { return a->get_CurrentClip() == walk && a->get_Playing(); }},
        {"Play(start time)", [](PixAnimatedSprite* s) { s->Play(2.0f); },
         [&](PixAnimatedSprite*, PixSpriteAnimator* a) { return a->get_CurrentClip() == walk && a->get_Playing(); }},
        {"PlayFromFrame(frame)", [](PixAnimatedSprite* s) { s->PlayFromFrame(3); },
         [&](PixAnimatedSprite* s, PixSpriteAnimator*) { return s->spriteId == 4; }},
        {"Play(name)", [](PixAnimatedSprite* s) { s->Play(Text("jump")); },
         [&](PixAnimatedSprite* s, PixSpriteAnimator*) { return s->IsPlaying(Text("jump")) && s->IsPlaying(jump); }},
        {"PlayFromFrame(name, frame)", [](PixAnimatedSprite* s) { s->PlayFromFrame(Text("walk"), 2); },
         [&](PixAnimatedSprite* s, PixSpriteAnimator*) { return s->get_CurrentClip() == walk && s->spriteId == 3; }},
        {"Play(name, start time)",
         [](PixAnimatedSprite* s)
         {
             // The case before leaves the walk playing. Without this stop the check would already
             // hold, even if Play did nothing.
             s->Stop();
             s->Play(Text("walk"), 1.0f);
         },
         [&](PixAnimatedSprite*, PixSpriteAnimator* a) { return a->get_CurrentClip() == walk && a->get_Playing(); }},
        {"Play(clip, start time)", [&](PixAnimatedSprite* s) { s->Play(jump, 1.0f); },
         [&](PixAnimatedSprite* s, PixSpriteAnimator* a) { return s->get_CurrentClip() == jump && a->get_Playing(); }},
        {"Play(clip, start time, fps)", [&](PixAnimatedSprite* s) { s->Play(walk, 0.0f, 25.0f); },
         [&](PixAnimatedSprite* s, PixSpriteAnimator* a)
         { return a->get_ClipFps() == 25.0f && s->get_ClipFps() == 25.0f; }},
        {"ClipFps set", [](PixAnimatedSprite* s) { s->set_ClipFps(12.0f); },
         [](PixAnimatedSprite*, PixSpriteAnimator* a) { return a->get_ClipFps() == 12.0f; }},
        {"ClipTimeSeconds", [&](PixAnimatedSprite* s) { s->Play(walk, 5.0f, 10.0f); },
         [](PixAnimatedSprite* s, PixSpriteAnimator* a)
         { return s->get_ClipTimeSeconds() == a->get_ClipTimeSeconds(); }},
        {"Pause", [](PixAnimatedSprite* s) { s->Pause(); },
         [](PixAnimatedSprite* s, PixSpriteAnimator* a) { return a->get_Paused() && s->get_Paused(); }},
        {"Resume", [](PixAnimatedSprite* s) { s->Resume(); },
         [](PixAnimatedSprite*, PixSpriteAnimator* a) { return !a->get_Paused(); }},
        {"Paused set", [](PixAnimatedSprite* s) { s->set_Paused(true); },
         [](PixAnimatedSprite*, PixSpriteAnimator* a) { return a->get_Paused(); }},
        {"SetFrame",
         [&](PixAnimatedSprite* s)
         {
             // The previous case leaves the animator paused, so the pause is lifted before the
             // frame is set.
             s->set_Paused(false);
             s->Play(walk, 0.0f);
             s->SetFrame(1);
         },
         [](PixAnimatedSprite* s, PixSpriteAnimator*) { return s->spriteId == 2; }},
        {"SetFrame without the event", [](PixAnimatedSprite* s) { s->SetFrame(3, false); },
         [](PixAnimatedSprite* s, PixSpriteAnimator*) { return s->spriteId == 4; }},
        {"UpdateAnimation",
         [&](PixAnimatedSprite* s)
         {
             s->Play(walk, 0.0f);
             // One frame's worth of time at 10 fps, from a start time of 0. The check asks only
             // that the clip time has moved on, not for its exact value.
             s->UpdateAnimation(0.1f);
         },
         [](PixAnimatedSprite*, PixSpriteAnimator* a) { return a->clipTime > 0.0f; }},
        {"Stop", [](PixAnimatedSprite* s) { s->Stop(); },
         [](PixAnimatedSprite* s, PixSpriteAnimator* a)
         { return !a->get_Playing() && !s->isPlaying() && !s->get_Playing(); }},
        {"StopAndResetFrame",
         [&](PixAnimatedSprite* s)
         {
             // Starting away from time 0 gives the reset something to undo; afterwards frame 0 of
             // the walk must show, which is sprite 1.
             s->Play(walk, 2.0f);
             s->StopAndResetFrame();
         },
         [](PixAnimatedSprite* s, PixSpriteAnimator* a) { return !a->get_Playing() && s->spriteId == 1; }},
        {"GetClipIdByName and GetClipByName", [](PixAnimatedSprite*) {},
         [&](PixAnimatedSprite* s, PixSpriteAnimator*)
         { return s->GetClipIdByName(Text("jump")) == 2 && s->GetClipByName(Text("walk")) == walk; }},
        {"DefaultClipId set", [](PixAnimatedSprite* s) { s->set_DefaultClipId(2); },
         [](PixAnimatedSprite* s, PixSpriteAnimator* a)
         { return a->get_DefaultClipId() == 2 && s->get_DefaultClipId() == 2; }},
        {"Library set",
         [&](PixAnimatedSprite* s)
         {
             // The library is already the current one, so setting it alone would prove nothing.
             // Clearing it first makes the check depend on the second call.
             s->set_Library(nullptr);
             s->set_Library(library);
         },
         [&](PixAnimatedSprite* s, PixSpriteAnimator* a)
         { return a->get_Library() == library && s->get_Library() == library; }},
        {"GlobalPause set", [](PixAnimatedSprite*) { PixAnimatedSprite::set_GlobalPause(true); },
         [](PixAnimatedSprite*, PixSpriteAnimator*)
         {
             // The pause is static and stops more than this sprite, so both getters are read first
             // and the pause is lifted before returning. Left on, it would carry over into later
             // cases and tests.
             const bool paused = PixSpriteAnimator::get_GlobalPause() && PixAnimatedSprite::get_GlobalPause();
             PixAnimatedSprite::set_GlobalPause(false);
             return paused;
         }},
        {"DefaultFps", [](PixAnimatedSprite*) {},
         [](PixAnimatedSprite*, PixSpriteAnimator*)
         { return PixAnimatedSprite::get_DefaultFps() == PixSpriteAnimator::get_DefaultFps(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Becomes true only if the action and the check both run to their end, so a case cut short
        // by an exception cannot pass.
        bool held = false;
        Guarded(
            [&]
            {
                c.act(sprite);
                held = c.check(sprite, animator);
            });
        EXPECT_TRUE(held);
    }
    // After the whole table there is still one animator: no forwarder made its own.
    EXPECT_EQ(Animators(sprite), 1);
}

// The library holds clips 0 to 2, so id 99 names none. The three calls that rely on the default
// clip must then leave the animator stopped and without a current clip.
TEST_F(AnimatedSpriteTest, PlayWithAnInvalidDefaultClipDoesNothing)
{
    PixAnimatedSprite* sprite = NewAnimated([](GameObject&, PixAnimatedSprite* s) { s->legacyClipId = 99; });
    // Empties the list of whatever start-up logged, since the sprite is set to play the bad clip
    // automatically.
    TakeErrors();
    Guarded(
        [&]
        {
            sprite->Play();
            sprite->Play(1.0f);
            sprite->PlayFromFrame(1);
        });
    EXPECT_FALSE(sprite->animatorCache->get_Playing());
    EXPECT_EQ(sprite->animatorCache->get_CurrentClip(), nullptr);
}

TEST_F(AnimatedSpriteTest, TheOlderNoticesCarryTheClipIndexAndTheFrameRecord)
{
    PixAnimatedSprite* sprite = NewAnimated();
    // Static because the handlers below capture nothing and so could not reach an ordinary local.
    // It keeps its contents if the test runs again in the same process, hence the clear.
    static std::vector<std::string> heard;
    heard.clear();
    sprite->add_animationCompleteDelegate(PixToolkit::PixAnimatedSpriteCompletedHandler::New(
        nullptr,
        [](System::Object*, PixAnimatedSprite*, int32_t index) { heard.push_back("done " + std::to_string(index)); }));
    sprite->add_animationEventDelegate(PixToolkit::PixAnimatedSpriteEventHandler::New(
        nullptr,
        [](System::Object*, PixAnimatedSprite*, PixSpriteAnimationClip* clip, PixSpriteAnimationFrame* frame,
           int32_t index)
        {
            // The value -1 stands for a missing frame record, so a notice without one shows as a
            // wrong string and not as a crash.
            heard.push_back(System::String::ToUtf8(clip->name) + " frame " + std::to_string(index) + " value " +
                            std::to_string(frame != nullptr ? frame->eventValueA : -1));
        }));
    Guarded(
        [&]
        {
            // Walk advanced by 0.25 s at 10 fps covers 2.5 frames and passes the event on frame 2,
            // giving value 102. Jump has two frames, 0.2 s in all, so 1.0 s runs it past its end
            // and it completes with index 2. Walk loops and reports no completion.
            sprite->Play(Text("walk"));
            sprite->UpdateAnimation(0.25f);
            sprite->Play(Text("jump"));
            sprite->UpdateAnimation(1.0f);
        });
    EXPECT_EQ(heard, (std::vector<std::string>{"walk frame 2 value 102", "done 2"}));

    heard.clear();
    // The index in the notice comes from finding the clip in the animator's library. This clip was
    // never added to it, so the handler gets -1.
    PixSpriteAnimationClip* foreign = Clip("foreign", 1);
    Guarded([&] { sprite->AnimationCompleted(sprite->animatorCache.Get(), foreign); });
    // The idle clip would be index 0, but with no library to look in the result is again -1. The
    // fixture's own pointer keeps the clip reachable for the call.
    Guarded([&] { sprite->animatorCache->set_Library(nullptr); });
    Guarded([&] { sprite->AnimationCompleted(sprite->animatorCache.Get(), library->clips->GetData()[0]); });
    EXPECT_EQ(heard, (std::vector<std::string>{"done -1", "done -1"})) << "a clip not in the library, no library";
}

// The static AddComponent takes a library and a clip id. The clip decides the collection and the
// sprite shown at once, while only the library is kept in the legacy fields.
TEST_F(AnimatedSpriteTest, AddComponentShowsTheFirstFrameAndStoresOnlyTheLibrary)
{
    GameObject* gameObject = MakeObject("Added");
    AddComponent(*gameObject, &TypeRecords::MeshFilter);
    AddComponent(*gameObject, &TypeRecords::MeshRenderer);
    PixAnimatedSprite* added = nullptr;
    Guarded([&] { added = PixAnimatedSprite::AddComponent(Managed(gameObject), library, 1); });
    ASSERT_NE(added, nullptr);
    if (added->mesh)
        Adopt(added->mesh.Get());
    EXPECT_EQ(added->get_Collection(), atlas);
    EXPECT_EQ(added->get_SpriteId(), 1) << "the first frame of the walk";
    EXPECT_EQ(added->legacyLibrary.Get(), library);
    EXPECT_EQ(added->legacyClipId, 0) << "the clip id is not stored";
}

// ---- the older button

class ButtonTest : public UIWidgetTest
{
protected:
    // A test may point the static instance at a camera it owns. Clearing it here, before the base
    // fixture's destructor runs, keeps it from pointing at a destroyed object.
    ~ButtonTest() override { PixToolkit::PixCamera::instance = nullptr; }

    // A 1 x 1 x 0.2 button at the origin under an orthographic camera, its
    // sprite named s1 held, s2 up and s3 pressed; its notices recorded with
    // the sprite shown then.
    PixButton* NewButton(float targetScale = 1.0f)
    {
        PixUICamera* camera = NewUICamera("Camera");
        GameObject* gameObject = MakeObject("Button", false);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        // Being a child of the camera lets the button find its view camera through its parents.
        // The position is set after parenting and in world space, so the button sits at the origin
        // wherever the camera is.
        gameObject->GetTransformPtr()->SetParent(NativeOf(camera)->GetTransformPtr());
        gameObject->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        auto* sprite = Script<PixSprite>(*gameObject);
        sprite->collection = TenQuads();
        auto* button = Script<PixButton>(*gameObject);
        button->buttonDownSprite = Text("s1");
        button->buttonUpSprite = Text("s2");
        button->buttonPressedSprite = Text("s3");
        // A target scale of 1 leaves nothing to tween, so effects follow a touch in the same
        // frame. Any other value makes them wait for the tween.
        button->targetScale = targetScale;
        // The receiver of the button's message. Its click lands in the same record as the notices,
        // so the order between the message and the events can be tested too.
        PixUIItem* heard = NewItem("Heard", 100.0f, 100.0f);
        button->targetObject = heard->get_gameObject();
        button->messageName = Text("SimulateClick");
        // The sprite id is read inside the handler, which pins down the order of steps: "down s1"
        // means the sprite had been swapped before the notice went out.
        button->add_ButtonDownEvent(PixToolkit::PixButtonHandler::New(
            nullptr, [](System::Object*, PixButton* b)
            { Record().push_back("down s" + std::to_string(b->sprite->get_SpriteId())); }));
        button->add_ButtonUpEvent(PixToolkit::PixButtonHandler::New(
            nullptr, [](System::Object*, PixButton* b)
            { Record().push_back("up s" + std::to_string(b->sprite->get_SpriteId())); }));
        button->add_ButtonPressedEvent(PixToolkit::PixButtonHandler::New(
            nullptr, [](System::Object*, PixButton* b)
            { Record().push_back("pressed s" + std::to_string(b->sprite->get_SpriteId())); }));
        button->add_ButtonAutoFireEvent(PixToolkit::PixButtonHandler::New(nullptr, [](System::Object*, PixButton*)
                                                                          { Record().push_back("auto"); }));
        gameObject->SetActive(true);
        if (sprite->mesh)
            Adopt(sprite->mesh.Get());
        // Lets start-up run before the caller sends touches: the camera, collider and sprite ids
        // are set up there.
        Frame();
        return button;
    }
    // The record without repeated auto-fires.
    static std::vector<std::string> Effects()
    {
        // Taking the record empties it, so each call returns what happened since the last one. Of
        // the receiver's entries only the click is kept, and a run of auto-fires shrinks to one:
        // "down s1", "auto", "auto", "up s2" becomes "down s1", "auto", "up s2". Results then do
        // not depend on how many frames a press was held.
        std::vector<std::string> kept;
        for (const std::string& entry : TakeRecord())
            if (entry.rfind("Heard:", 0) == 0 ? entry == "Heard:click"
                                              : !(entry == "auto" && !kept.empty() && kept.back() == "auto"))
                kept.push_back(entry);
        return kept;
    }
    static int32_t Shown(PixButton* button) { return button->sprite->get_SpriteId(); }
};

// Checks what start-up adds to the object and where it looks for a camera when none was given.
TEST_F(ButtonTest, StartUpFindsTheCameraAndAddsTheColliderAndAudioSource)
{
    PixButton* button = NewButton();
    // Both sides are reduced to the native game object, since one is a camera component and the
    // other a transform.
    EXPECT_EQ(NativeOf(button->viewCamera.Get()), NativeOf(Managed(NativeOf(button))->get_transform()->get_parent()));
    CorvaEngine::BoxCollider* box = nullptr;
    Guarded([&] { box = button->GetComponent<CorvaEngine::BoxCollider>(); });
    ASSERT_NE(box, nullptr);
    Guarded([&] { EXPECT_NEAR(box->get_size().z, 0.2f, 1e-6f); });
    EXPECT_EQ(button->buttonDownSpriteId, 1);
    EXPECT_EQ(button->buttonPressedSpriteId, 3);
    Guarded([&] { EXPECT_EQ(button->GetComponent<CorvaEngine::AudioSource>(), nullptr) << "no sounds, no source"; });
    {
        AudioClip* clip = NewTestObject<AudioClip>();
        GameObject* sounding = MakeObject("Sounding", false);
        auto* withSound = Script<PixButton>(*sounding);
        // With the camera given there is no search, and so no error from this object, which has no
        // camera above it.
        withSound->viewCamera = button->viewCamera;
        // Set before activation, because start-up decides then whether an audio source is needed.
        withSound->buttonPressedSound = static_cast<CorvaEngine::AudioClip*>(GetOrCreateScriptingWrapper(clip));
        sounding->SetActive(true);
        Frame();
        CorvaEngine::AudioSource* source = nullptr;
        Guarded([&] { source = withSound->GetComponent<CorvaEngine::AudioSource>(); });
        ASSERT_NE(source, nullptr) << "a sound brings its source";
        // The button refers to the clip, so its object goes first.
        DestroyObjectChecked(sounding);
        DestroySingleObject(clip);
    }

    // The search order: a parent's camera, the toolkit camera, the main
    // camera, none (logged once, inert).
    GameObject* toolkit = CreateGameObject("Toolkit", "Transform", "Camera", nullptr);
    Own(toolkit);
    auto* pix = Script<PixToolkit::PixCamera>(*toolkit);
    GameObject* main = CreateGameObject("Main", "Transform", "Camera", nullptr);
    Own(main);
    main->SetTag(5);
    // Each case takes away the camera that won the one before. The main camera is already there in
    // the first case, which shows that the toolkit's instance beats it. In the last case the
    // toolkit object still has a Camera, yet none is found: the search does not settle for just
    // any camera in the scene.
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        GameObject* expected;
    } cases[] = {
        {"toolkit camera", [&] { PixToolkit::PixCamera::instance = pix; }, toolkit},
        {"main camera", [&] { PixToolkit::PixCamera::instance = nullptr; }, main},
        {"none", [&] { Guarded([&] { CorvaEngine::Object::DestroyImmediate(Managed(main)); }); }, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Has no camera among its parents, so the first step of the search fails and the later
        // ones are tested.
        GameObject* loose = MakeObject("Loose", false);
        auto* other = Script<PixButton>(*loose);
        loose->SetActive(true);
        Frame();
        if (c.expected != nullptr)
            EXPECT_EQ(NativeOf(other->viewCamera.Get()), c.expected);
        else
        {
            EXPECT_FALSE(other->viewCamera);
            EXPECT_EQ(TakeErrors().size(), 1u);
            // A further frame without a camera must neither log again nor fail.
            Frame();
            EXPECT_EQ(TakeErrors().size(), 0u) << "logged once";
        }
    }
}

// Follows one press and release through the notices, the message and the delayed return to the up
// sprite.
TEST_F(ButtonTest, ATapRunsDownThenPressedEffectsAndTheUpSpriteAfterTheWait)
{
    PixButton* button = NewButton();
    // Drops anything recorded during set-up, so that the comparisons below see only the tap.
    TakeRecord();
    DownAt(0, 0);
    Frame();
    EXPECT_EQ(Effects(), (std::vector<std::string>{"down s1", "auto"})) << "targetScale 1: at once";
    EXPECT_TRUE(button->buttonDown);
    UpAt(0, 0);
    Frame();
    // The message goes out before either notice. The up notice already reports sprite 3, because
    // on a release over the button the pressed sprite takes the place of the up sprite until the
    // wait ends.
    EXPECT_EQ(Effects(), (std::vector<std::string>{"Heard:click", "up s3", "pressed s3"}));
    EXPECT_EQ(Shown(button), 3);
    // These two reads bracket the 0.3 s wait: still the pressed sprite after 14 more frames, the
    // up sprite after 16. A change to the length of a test frame needs new counts here.
    Frames(14);
    EXPECT_EQ(Shown(button), 3);
    Frames(2);
    EXPECT_EQ(Shown(button), 2) << "0.3 s later the up sprite";
    EXPECT_FALSE(button->buttonDown);
}

TEST_F(ButtonTest, DraggingOffAndBackOn)
{
    PixButton* button = NewButton();
    TakeRecord();
    DownAt(0, 0);
    Frame();
    // The button reaches 0.5 from the origin on each side, so (3, 3) is well clear of it. Leaving
    // shows the up sprite at once, without the pressed sprite or its wait.
    MoveTo(3, 3);
    Frame();
    EXPECT_EQ(Effects(), (std::vector<std::string>{"down s1", "auto", "up s2"}));
    MoveTo(0, 0);
    Frame();
    EXPECT_EQ(Effects(), (std::vector<std::string>{"down s1", "auto"})) << "down effects again on return";
    MoveTo(3, 3);
    Frame();
    UpAt(3, 3);
    Frame();
    // The single "up s2" comes from moving off in the frame before the release. The release itself
    // adds nothing, as the button was no longer down.
    EXPECT_EQ(Effects(), (std::vector<std::string>{"up s2"})) << "released off: no pressed effects, no message";
    EXPECT_FALSE(button->buttonDown);
    EXPECT_EQ(Shown(button), 2);
}

// A press counts only if the button is the first collider hit, and once a finger holds the button
// other fingers have no say.
TEST_F(ButtonTest, PressesInFrontOfAnotherColliderOrBySecondFingersAreIgnored)
{
    PixButton* button = NewButton();
    GameObject* wall = CreateGameObject("Wall", "Transform", nullptr);
    Own(wall);
    wall->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -2.0f));
    // Centred on z -2 and 0.5 deep, the wall fills z -2.25 to -1.75, in front of the button, and
    // its 4 x 4 face covers it completely.
    static_cast<BoxCollider*>(AddComponent(*wall, &TypeRecords::BoxCollider))->SetSize(Vector3f(4.0f, 4.0f, 0.5f));
    TakeRecord();
    DownAt(0, 0);
    Frame();
    UpAt(0, 0);
    Frame();
    EXPECT_EQ(Effects(), std::vector<std::string>{}) << "an occluded press";
    // With the wall gone the same touch must work, which shows that the wall was the reason it
    // failed.
    DestroyObjectChecked(wall);

    DownAt(0, 0);
    Frame();
    // A second finger taps the same spot while the first still holds. Its release must not end the
    // press, so no up or pressed notice may appear until the first finger lifts.
    Touches().Down(2, Pixel(0, 0).x, Pixel(0, 0).y);
    Frame();
    Touches().Up(2, Pixel(0, 0).x, Pixel(0, 0).y);
    Frame();
    EXPECT_EQ(Effects(), (std::vector<std::string>{"down s1", "auto"})) << "the second finger changes nothing";
    UpAt(0, 0);
    Frame();
    EXPECT_EQ(Effects(), (std::vector<std::string>{"Heard:click", "up s3", "pressed s3"}));
    (void)button;
}

// With the time scale at 0, game time stands still. The tween and the wait must go on regardless,
// so that the button still works in a paused game.
TEST_F(ButtonTest, TheScaleTweenAndThePressedWaitRunOnRealTime)
{
    PixButton* button = NewButton(2.0f);
    button->scaleTime = 0.1f;
    time->SetTimeScale(0.0f);
    TakeRecord();
    DownAt(0, 0);
    // Two frames fall inside the 0.1 s tween: the scale is between 1 and 2 and no notice has gone
    // out. Five more frames finish it, and only then do the down effects appear.
    Frames(2);
    EXPECT_EQ(Effects(), std::vector<std::string>{}) << "the tween first";
    EXPECT_GT(LocalScale(button).x, 1.0f);
    EXPECT_LT(LocalScale(button).x, 2.0f);
    Frames(5);
    EXPECT_VEC3_NEAR(LocalScale(button), 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(Effects(), (std::vector<std::string>{"down s1", "auto"}));
    UpAt(0, 0);
    Frames(7);
    EXPECT_VEC3_NEAR(LocalScale(button), 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(Effects(), (std::vector<std::string>{"Heard:click", "up s3", "pressed s3"}));
    // Sixteen frames are enough to pass the 0.3 s wait, as in the tap test.
    Frames(16);
    EXPECT_EQ(Shown(button), 2) << "the wait passes at time scale 0";
    // Puts game time back to normal speed before the fixture is taken down.
    time->SetTimeScale(1.0f);
}

// The button's sounds on the sound kit's loopback output: each clip a short
// sine of its own amplitude, so that the peak of the mix says which played.
class ButtonSoundTest : public ButtonTest
{
protected:
    // Brings up just enough audio for a button to be heard: registered classes, a file system, an
    // audio manager on the loopback output, a listener and a folder for the clip files.
    ButtonSoundTest()
    {
        // A static local runs its initialiser once per process, so the classes are registered a
        // single time however many tests use this fixture.
        static const bool registered = []
        {
            AudioSource::InitializeClass();
            AudioListener::InitializeClass();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
        // The clips load through the engine's file system.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            // Remembered so that the destructor removes only a file system made here and leaves
            // one that was already there.
            madeFileSystem = true;
        }
        // Chosen before the manager is created and loaded, so that the mix goes to memory from the
        // start and no sound device is needed.
        soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_LOOPBACK);
        audio = NewTestObject<AudioManager>();
        audio->Reset();
        SetGameManager(kManagerAudioManager, audio);
        audio->AfterLoad(0);
        GameObject* ears = MakeObject("Ears");
        AddComponent(*ears, &TypeRecords::AudioListener);
        // mkdtemp replaces the X characters in place, so this has to be a writable array; after
        // the call it holds the folder's name.
        char pattern[] = "/tmp/corva-button-sounds-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    // Takes things down from user to used: the scene objects that play the clips, the clips, then
    // the audio manager, which is unregistered before it is destroyed. The file system goes after
    // the clips that load through it.
    ~ButtonSoundTest() override
    {
        DestroyMade();
        for (AudioClip* clip : clips)
            DestroySingleObject(clip);
        SetGameManager(kManagerAudioManager, nullptr);
        DestroySingleObject(audio);
        soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_AUTODETECT);
        if (madeFileSystem)
            DestroyFileSystem();
        // The overload with an error code does not throw, which matters in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Writes a sine to its own file and builds a clip that reads it. 480 samples at 48000 Hz last
    // 0.01 s, matching m_Length. One cycle is 48 samples, so sample 12 is exactly on the crest and
    // the peak equals the amplitude.
    CorvaEngine::AudioClip* Sine(float amplitude)
    {
        const size_t count = 480;
        std::vector<float> samples(count);
        for (size_t i = 0; i < count; ++i)
            samples[i] = amplitude * float(std::sin(2.0 * M_PI * double(i % 48) / 48.0));
        const std::vector<uint8_t> wav = MakeMonoWav(samples, 48000);
        // The number of clips made so far gives each file its own name: clip0.wav, clip1.wav and
        // so on. It relies on the clip being added to the list further down.
        const std::string path = folder + "/clip" + std::to_string(clips.size()) + ".wav";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        AudioClip* clip = NewTestObject<AudioClip>();
        clip->Reset();
        // The clip is described by hand, and these fields must agree with the file written above:
        // the whole file from offset 0, mono, 48000 Hz, 16 bits.
        clip->m_Resource.m_Source = path.c_str();
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = wav.size();
        clip->m_Frequency = 48000;
        clip->m_Channels = 1;
        clip->m_Length = 0.01f;
        clip->m_BitsPerSample = 16;
        clips.push_back(clip);
        return static_cast<CorvaEngine::AudioClip*>(GetOrCreateScriptingWrapper(clip));
    }
    // The peak of the next 20 ms of the mix, after the frame's audio update.
    float Heard()
    {
        // The update comes before the mix, so that sounds started in this frame are part of what
        // is measured.
        audio->Update();
        // Leaves room for up to eight channels per sample frame. Entries the mix does not fill
        // stay zero and cannot raise the peak. The 20 ms are twice a clip's length, so a sound
        // played once is over by the next call.
        std::vector<float> out(960 * 8);
        EXPECT_EQ(FMOD_OK, audio->GetFMODSystem()->mixLoopback(out.data(), 960));
        float peak = 0.0f;
        for (float sample : out)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }

    AudioManager* audio = nullptr;
    std::vector<AudioClip*> clips;
    std::string folder;
    bool madeFileSystem = false;
};

// Sounds are told apart by how loud they are relative to the down sound. Dividing by that measured
// peak cancels whatever gain the mixer applies, leaving the ratios 0.3 / 0.1 = 3 and 0.6 / 0.1 =
// 6.
TEST_F(ButtonSoundTest, DownUpAndPressedSoundsPlayOnceWhereTheirEffectsHappen)
{
    PixButton* button = NewButton();
    button->buttonDownSound = Sine(0.1f);
    button->buttonUpSound = Sine(0.3f);
    button->buttonPressedSound = Sine(0.6f);
    // The sounds are assigned after start-up, which saw none and so added no source. Without this
    // one the button would have nothing to play through.
    Guarded([&] { button->get_gameObject()->AddComponent<CorvaEngine::AudioSource>(); });
    Heard();
    DownAt(0, 0);
    Frame();
    const float down = Heard();
    // An assertion, not an expectation, because the peak is the divisor in the checks that follow.
    ASSERT_GT(down, 0.0f);
    Frame();
    EXPECT_LT(Heard(), down * 0.05f) << "once, not every frame held";
    MoveTo(3, 3);
    Frame();
    EXPECT_NEAR(Heard() / down, 3.0f, 0.3f) << "moving off plays the up sound";
    MoveTo(0, 0);
    Frame();
    EXPECT_NEAR(Heard() / down, 1.0f, 0.1f) << "back on: the down sound again";
    UpAt(0, 0);
    Frame();
    // The ratio also shows that the pressed sound plays alone. The up sound by itself would give
    // about 3, and both together, being in phase, about 9.
    EXPECT_NEAR(Heard() / down, 6.0f, 0.6f) << "released over it: the pressed sound";
}

// ---- the pixel-perfect helper and the shader override

class HelperTest : public UITextTest
{
protected:
    // The current helper is a static pointer. It is cleared before the test, so that the test
    // starts without one, and again afterwards, so that it does not outlast the helper's object.
    HelperTest() { PixPixelPerfectHelper::ResetStatics(); }
    ~HelperTest() override { PixPixelPerfectHelper::ResetStatics(); }

    // Makes a helper with or without a camera on its own object. The callback sets its fields
    // before wake-up, which is when the helper makes itself current and works out its scales.
    PixPixelPerfectHelper* NewHelper(const char* name, bool withCamera,
                                     const std::function<void(PixPixelPerfectHelper*)>& configure = {})
    {
        GameObject* gameObject = withCamera ? CreateGameObject(name, "Transform", "Camera", nullptr)
                                            : CreateGameObject(name, "Transform", nullptr);
        Own(gameObject);
        // The object is switched off before the script is added; otherwise the helper would wake
        // with its default fields, before the callback had run.
        gameObject->SetActive(false);
        auto* helper = Script<PixPixelPerfectHelper>(*gameObject);
        if (configure)
            configure(helper);
        gameObject->SetActive(true);
        return helper;
    }
};

TEST_F(HelperTest, EachWakeUpTakesOverAndTheSearchRunsOnlyWithoutALiveOne)
{
    Guarded([&] { EXPECT_EQ(PixPixelPerfectHelper::get_inst(), nullptr); });
    PixPixelPerfectHelper* first = NewHelper("First", true);
    EXPECT_EQ(PixPixelPerfectHelper::inst, first);
    PixPixelPerfectHelper* second = NewHelper("Second", true);
    EXPECT_EQ(PixPixelPerfectHelper::inst, second);
    Guarded([&] { EXPECT_EQ(PixPixelPerfectHelper::get_inst(), second); });
    // Puts the older helper back by hand while the newer one is alive. Getting the older one in
    // return proves that a live stored helper is used as it is.
    PixPixelPerfectHelper::inst = first;
    Guarded([&] { EXPECT_EQ(PixPixelPerfectHelper::get_inst(), first) << "a live stored one, no search"; });
    // Destroying the object leaves the static pointer set but its target dead. The getter has to
    // notice this and search, not just test for null.
    Guarded([&] { CorvaEngine::Object::DestroyImmediate(first->get_gameObject()); });
    Guarded([&] { EXPECT_EQ(PixPixelPerfectHelper::get_inst(), second) << "found by search"; });
    // The helper found by the search is stored, so the next read needs no search.
    EXPECT_EQ(PixPixelPerfectHelper::inst, second);
}

TEST_F(HelperTest, ScalesFollowTheCameraByTheHelpersOwnRules)
{
    // Orthographic size 5, authored for 640 at 1, shown at 1280: 2.5.
    PixPixelPerfectHelper* ortho =
        NewHelper("Ortho", true,
                  [](PixPixelPerfectHelper* h)
                  {
                      h->targetResolutionHeight = 1280.0f;
                      CorvaEngine::Camera* camera = h->GetComponent<CorvaEngine::Camera>();
                      camera->set_orthographic(true);
                      static_cast<::Camera*>(GetCachedNativePointer(camera))->SetOrthographicSize(5.0f);
                  });
    // The camera's size over the authored size, times the authored height over the shown height: 5
    // / 1 * 640 / 1280 = 2.5. Distance plays no part for an orthographic camera, so scaleD is 0.
    EXPECT_FLOAT_EQ(ortho->scaleK, 2.5f);
    EXPECT_EQ(ortho->scaleD, 0.0f);
    Guarded([&] { EXPECT_TRUE(ortho->CameraIsOrtho()); });

    // Perspective 90 degrees at z -10, authored at ortho size 2: k = 0.5.
    PixPixelPerfectHelper* perspective =
        NewHelper("Perspective", true,
                  [](PixPixelPerfectHelper* h)
                  {
                      h->collectionOrthoSize = 2.0f;
                      CorvaEngine::Camera* camera = h->GetComponent<CorvaEngine::Camera>();
                      camera->set_orthographic(false);
                      camera->set_fieldOfView(90.0f);
                      camera->get_transform()->set_position(Vector3(0.0f, 0.0f, -10.0f));
                  });
    // Half of 90 degrees is 45, whose tangent is 1; divided by the authored size 2 this gives 0.5
    // per unit of distance. At a distance of 10 that makes scaleK 0.5 * 10 = 5.
    EXPECT_NEAR(perspective->scaleD, 0.5f, 1e-5f);
    EXPECT_NEAR(perspective->scaleK, 5.0f, 1e-4f);

    // The tangent of 30 degrees is 0.57735, times a distance of 10 is 5.7735. The sign of the
    // distance makes no difference, and a negative angle still gives a positive scale.
    EXPECT_NEAR(PixPixelPerfectHelper::CalculateScaleForPerspectiveCamera(60.0f, -10.0f), 5.7735f, 1e-4f);
    EXPECT_NEAR(PixPixelPerfectHelper::CalculateScaleForPerspectiveCamera(60.0f, 10.0f), 5.7735f, 1e-4f);
    EXPECT_GE(PixPixelPerfectHelper::CalculateScaleForPerspectiveCamera(-60.0f, 3.0f), 0.0f) << "always positive";

    // The camera choice: its own, the stored one, the main camera.
    GameObject* main = CreateGameObject("Main", "Transform", "Camera", nullptr);
    Own(main);
    main->SetTag(5);
    // With no camera on its object and none stored, only the main camera is left to take.
    PixPixelPerfectHelper* loose = NewHelper("Loose", false);
    EXPECT_EQ(NativeOf(loose->cam.Get()), main);
    loose->cam = ortho->GetComponent<CorvaEngine::Camera>();
    Guarded([&] { loose->UpdateCollectionScaling(); });
    EXPECT_EQ(loose->cam.Get(), ortho->GetComponent<CorvaEngine::Camera>()) << "a stored camera stays";
    // Stores another helper's camera on one that has its own. The update must switch back, which
    // shows that a stored camera counts only when the object has none.
    Guarded([&] { ortho->cam = perspective->GetComponent<CorvaEngine::Camera>(); });
    Guarded([&] { ortho->UpdateCollectionScaling(); });
    EXPECT_EQ(ortho->cam.Get(), ortho->GetComponent<CorvaEngine::Camera>()) << "its own camera first";
    // Confirms that nothing has been logged so far, so the counts of one below come from the bad
    // values alone.
    EXPECT_TRUE(TakeErrors().empty());

    // Each value goes first into the height and then into the authored size. The good value is put
    // back in between, so only one field is bad at a time, and each bad update must log one error
    // and leave the scales alone.
    const float bad[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float value : bad)
    {
        SCOPED_TRACE(value);
        ortho->targetResolutionHeight = value;
        Guarded([&] { ortho->UpdateCollectionScaling(); });
        EXPECT_FLOAT_EQ(ortho->scaleK, 2.5f) << "the previous scales stay";
        EXPECT_EQ(TakeErrors().size(), 1u);
        ortho->targetResolutionHeight = 1280.0f;
        ortho->collectionOrthoSize = value;
        Guarded([&] { ortho->UpdateCollectionScaling(); });
        EXPECT_FLOAT_EQ(ortho->scaleK, 2.5f);
        EXPECT_EQ(TakeErrors().size(), 1u);
        ortho->collectionOrthoSize = 1.0f;
    }
}

// An override must affect one renderer, not the material it shares with others. The neighbour has
// a material of its own to compare with, and the text mesh is rebuilt at the end to see whether
// the copy survives.
TEST_F(HelperTest, TheOverrideGivesOnlyTheTextMeshItsOwnMaterialAndARebuildKeepsIt)
{
    PixTextMesh* label = NewLabel("Label");
    GameObject* other = MakeObject("Neighbour");
    AddComponent(*other, &TypeRecords::MeshRenderer);
    CorvaEngine::Renderer* neighbour = Managed(other)->GetComponent<CorvaEngine::Renderer>();
    Guarded([&] { neighbour->set_sharedMaterial(NewMaterial("Neighbour")); });
    CorvaEngine::Material* neighbourMaterial = nullptr;
    Guarded([&] { neighbourMaterial = neighbour->get_sharedMaterial(); });
    CorvaEngine::Renderer* renderer = nullptr;
    CorvaEngine::Material* fontMaterial = nullptr;
    Guarded(
        [&]
        {
            renderer = label->GetComponent<CorvaEngine::Renderer>();
            // Remembered before the override runs, as the later checks need the font's material to
            // tell the copy from it.
            fontMaterial = renderer->get_sharedMaterial();
        });
    ASSERT_NE(fontMaterial, nullptr);

    auto* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetName("Override");
    Adopt(static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(shader)));
    GameObject* holder = NativeOf(label);
    // The label is already active, so its object is switched off while the override is added. That
    // way the override has its shader when it wakes.
    holder->SetActive(false);
    auto* swap = Script<PixToolkit::PixShaderOverride>(*holder);
    swap->shader = static_cast<CorvaEngine::Shader*>(GetOrCreateScriptingWrapper(shader));
    holder->SetActive(true);
    Frame();
    CorvaEngine::Material* copied = nullptr;
    Guarded([&] { copied = renderer->get_sharedMaterial(); });
    ASSERT_NE(copied, nullptr);
    Adopt(copied);
    EXPECT_NE(copied, fontMaterial);
    EXPECT_EQ(static_cast<::Material*>(GetCachedNativePointer(copied))->GetShader(), shader);
    // The lock belongs with the last check: a rebuild must not put the font's material back on the
    // renderer.
    EXPECT_TRUE(label->materialLocked);
    Guarded([&] { EXPECT_EQ(neighbour->get_sharedMaterial(), neighbourMaterial) << "only this object's renderer"; });

    Guarded(
        [&]
        {
            // New text gives the forced build and the commit real work to do, so the material is
            // tested against an actual rebuild.
            label->set_text(Text("rebuilt"));
            label->ForceBuild();
            label->Commit();
        });
    Guarded([&] { EXPECT_EQ(renderer->get_sharedMaterial(), copied) << "the rebuild keeps the copy"; });
}
} // namespace
} // namespace SpriteToolkitTests
