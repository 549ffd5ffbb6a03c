/*
 * Draws on-screen panels that drive and inspect tweens, and shows an averaged frame rate in a text
 * element. The tween panels are immediate-mode: OnGUI redraws the controls on each call and acts
 * at once on a pressed button or moved slider. The chain and flow tests build their sequence in
 * Start and store it in the inherited tween pointer; until that is set, the shared panel draws
 * nothing. The shake panel instead makes a new tween for each press, ending the previous one
 * first. The frame counter stands apart and carries its sums from one Update to the next.
 */
#include "Game/Scripts/Tests/DeveloperPanels.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Tween/Spline.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenCollection.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GUIElement.h"
#include "Managed/CorvaEngine/IMGUI/GUI.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
using CorvaEngine::GUI;
using CorvaEngine::Rect;
using CorvaEngine::Vector3;
using Nakri::StringMembers;
using System::String;
using TweenEngine::EaseType;
using TweenEngine::LoopType;
using TweenEngine::Tween;
using TweenEngine::TweenConfig;
using TweenEngine::TweenManager;
using TweenEngine::TweenState;

// Constant-initialised, so the class descriptions exist before any dynamic initialiser runs.
constinit Nakri::ClassInfo TweenTestBase::s_Class{Nakri::DescribeClass<TweenTestBase>("", "TweenTestBase")};
constinit Nakri::ClassInfo TweenChainTest::s_Class{Nakri::DescribeClass<TweenChainTest>("", "TweenChainTest")};
constinit Nakri::ClassInfo TweenFlowTest::s_Class{Nakri::DescribeClass<TweenFlowTest>("", "TweenFlowTest")};
constinit Nakri::ClassInfo TweenPathTest::s_Class{Nakri::DescribeClass<TweenPathTest>("", "TweenPathTest")};
constinit Nakri::ClassInfo TweenShakeTest::s_Class{Nakri::DescribeClass<TweenShakeTest>("", "TweenShakeTest")};
constinit Nakri::ClassInfo FpsCounter::s_Class{Nakri::DescribeClass<FpsCounter>("", "FpsCounter")};

namespace
{
// Labels are kept as plain characters so that the tables below can be constexpr; the managed
// string is made where it is used.
String* Text(const char* utf8)
{
    return String::New(utf8);
}

// Pixel layout. The left column spans x 10 to 180, so the ease grid at 200 clears it by 20. Steps
// are larger than heights: 40 against 30 leaves a gap of 10, and 30 against 25 leaves 5 between
// ease buttons.
constexpr float kMargin = 10.0f;
constexpr float kButtonWidth = 170.0f;
constexpr float kButtonHeight = 30.0f;
constexpr float kRowStep = 40.0f;
constexpr float kEaseColumnX = 200.0f;
constexpr float kEaseButtonHeight = 25.0f;
constexpr float kEaseRowStep = 30.0f;

// The index of a label is the value that OnGUI switches on, so the order here must match the
// button constants from kPlay to kFlipPause.
constexpr const char* kButtonLabels[TweenTestBase::kButtonCount] = {"Play",    "Pause",          "Reverse",
                                                                    "Restart", "Flip direction", "Flip pause"};
constexpr const char* kStateLabel = "State: ";
constexpr const char* kCompletionNotice = "Tween test: sequence complete";

// The rows of the ease grid's first column: half the ease types, halves to even.
int32_t EaseRows()
{
    // For example, 31 types give 15.5 and so 16 rows, leaving 15 for the second column; 29 give
    // 14.5 and so 14 rows, and the second column is then the longer one.
    return CorvaEngine::Mathf::RoundToInt(float(TweenEngine::kEaseTypeCount) / 2.0f);
}

// Both parameters are unused; they are there to fit the callback signature.
void LogCompletion(System::Object*, TweenEngine::TweenBase*)
{
    CorvaEngine::Debug::Log(Text(kCompletionNotice));
}

struct Shake
{
    // Bit mask, so parts can be combined: 3 shakes position and scale with one amount.
    int32_t what;
    int32_t frameInterval;
    // Used for x, y and z alike.
    float amount;
};
// Position and scale can share one shake, but rotation needs a far larger amount (150 against 1),
// hence up to two shakes per button.
struct ShakeButton
{
    const char* label;
    Shake shakes[2];
    // Number of leading entries of shakes in use; the rest are zero-filled and must not be
    // applied.
    int32_t count;
};
// What each shake button shakes: 1 position, 2 scale, 4 rotation angles.
constexpr ShakeButton kShakeButtons[TweenShakeTest::kShakeCount] = {
    {"Shake position", {{1, 1, 1.0f}}, 1},
    {"Shake scale", {{2, 1, 2.0f}}, 1},
    {"Shake rotation", {{4, 1, 150.0f}}, 1},
    {"Shake position and scale", {{3, 1, 1.0f}}, 1},
    {"Shake position, rotation", {{1, 1, 1.0f}, {4, 1, 150.0f}}, 2},
    {"Shake position, scale, rotation", {{3, 1, 1.0f}, {4, 1, 150.0f}}, 2},
    {"Shake position every 2nd frame", {{1, 2, 1.0f}}, 1},
};
} // namespace

// ---- TweenTestBase

Rect TweenTestBase::StateRect()
{
    return Rect(kMargin, kMargin, kButtonWidth, kButtonHeight);
}

Rect TweenTestBase::ButtonRect(int32_t button)
{
    // Row 0 belongs to the state label, so button 0 sits at y = 10 + 40 * 1 = 50.
    return Rect(kMargin, kMargin + kRowStep * float(button + 1), kButtonWidth, kButtonHeight);
}

Rect TweenTestBase::TimeScaleRect()
{
    // The last button occupies row kButtonCount, which makes this the next free row.
    return Rect(kMargin, kMargin + kRowStep * float(kButtonCount + 1), kButtonWidth, kButtonHeight);
}

// Fills the grid column by column. With 16 rows, ease type 20 falls in column 1, row 20 - 16 = 4,
// giving x = 200 + 180 = 380 and y = 10 + 120 = 130.
Rect TweenTestBase::EaseButtonRect(int32_t easeType)
{
    const int32_t rows = EaseRows();
    const int32_t column = easeType < rows ? 0 : 1;
    const int32_t row = easeType - column * rows;
    return Rect(kEaseColumnX + float(column) * (kButtonWidth + kMargin), kMargin + kEaseRowStep * float(row),
                kButtonWidth, kEaseButtonHeight);
}

// Raises a null reference exception without a tween; OnGUI has already returned in that case. The
// state is boxed because the concatenation takes objects.
String* TweenTestBase::StateText() const
{
    if (tween == nullptr)
        Nakri::RaiseNullReferenceException();
    return StringMembers::ConcatObjects(Text(kStateLabel), Nakri::Box<TweenState>::New(tween->state));
}

void TweenTestBase::OnGUI()
{
    // Nothing to drive before a test scene made its tween.
    if (tween == nullptr)
        return;
    GUI::Label(StateRect(), StateText());
    for (int32_t button = 0; button < kButtonCount; ++button)
    {
        if (!GUI::Button(ButtonRect(button), Text(kButtonLabels[button])))
            continue;
        switch (button)
        {
        case kPlay:
            tween->Play();
            break;
        case kPause:
            tween->Pause();
            break;
        case kReverse:
            tween->Reverse();
            break;
        case kRestart:
            tween->Restart();
            break;
        case kFlipDirection:
            // The direction is read at the moment of the press, so this also follows changes made
            // by the other buttons.
            if (tween->isReversed)
                tween->PlayForward();
            else
                tween->PlayBackwards();
            break;
        case kFlipPause:
            // Only a paused tween is resumed; in every other state the button asks for a pause.
            if (tween->state == TweenState::Paused)
                tween->Play();
            else
                tween->Pause();
            break;
        default:
            break;
        }
    }
    const float scale = GUI::HorizontalSlider(TimeScaleRect(), timeScale, 0.0f, kMaxTimeScale);
    // The tween is written only when the slider has moved, so drawing the panel does not by itself
    // overwrite the tween's time scale.
    if (scale != timeScale)
    {
        timeScale = scale;
        tween->timeScale = timeScale;
    }
    // The ease type is set through Tween, so when the driven object is of another kind the panel
    // ends here, without the ease grid.
    Tween* plain = Nakri::TryCast<Tween>(tween);
    if (plain == nullptr)
        return;
    for (int32_t ease = 0; ease < TweenEngine::kEaseTypeCount; ++ease)
    {
        String* label = StringMembers::ConcatObjects(Nakri::Box<EaseType>::New(EaseType(ease)), Text(""));
        if (GUI::Button(EaseButtonRect(ease), label))
            plain->set_easeType(EaseType(ease));
    }
}

// The chain and flow tests call this once per Start and hand the same config to each tween they
// create, so a change here affects every step of both sequences.
TweenConfig* TweenTestBase::CollectionTweenConfig()
{
    TweenConfig* config = TweenConfig::New();
    config->SetEaseType(EaseType::QuadIn)
        ->MaterialColor(CorvaEngine::Color::magenta(), Text(GameLiterals::MaterialColourProperty))
        ->Rotation(Vector3(0.0f, 360.0f, 0.0f))
        ->Scale(Vector3(2.0f, 8.0f, 0.0f), true)
        ->SetIterations(2, LoopType::PingPong);
    return config;
}

TweenEngine::TweenCallback* TweenTestBase::CompletionNotice()
{
    // No target object is passed, since LogCompletion is a free function.
    return TweenEngine::TweenCallback::New(nullptr, &LogCompletion);
}

// The chain and flow tests register just their own members; the shared tween and time scale are
// registered here.
void TweenTestBase::Register(Nakri::ImageBuilder& image)
{
    image.Class<TweenTestBase>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("tween", &TweenTestBase::tween, Nakri::kFieldPrivate)
        .Field("timeScale", &TweenTestBase::timeScale, Nakri::kFieldPrivate)
        .Method<&TweenTestBase::OnGUI>("OnGUI", Nakri::kMethodPrivate);
}

// ---- TweenChainTest

void TweenChainTest::Start()
{
    TweenConfig* config = CollectionTweenConfig();
    TweenEngine::TweenCollectionConfig* chainConfig = TweenEngine::TweenCollectionConfig::New();
    // These two iterations repeat the whole chain, on top of the two ping-pong iterations that
    // each tween has from its own config.
    chainConfig->SetIterations(2)->OnComplete(CompletionNotice());
    TweenEngine::TweenChain* chain = TweenEngine::TweenChain::New(chainConfig);
    // Appended tweens follow one another, so the transforms animate in array order.
    for (int32_t i = 0; i < Nakri::Array<CorvaEngine::Transform*>::LengthOf(transforms); ++i)
        chain->Append(Tween::New(transforms->GetData()[i], kTweenDuration, config));
    chain->Play();
    // Storing the chain is what makes the panel appear.
    tween = chain;
}

void TweenChainTest::Register(Nakri::ImageBuilder& image)
{
    image.Class<TweenChainTest>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("transforms", &TweenChainTest::transforms)
        .Method<&TweenChainTest::Start>("Start");
}

// ---- TweenFlowTest

void TweenFlowTest::Start()
{
    TweenConfig* config = CollectionTweenConfig();
    TweenEngine::TweenCollectionConfig* flowConfig = TweenEngine::TweenCollectionConfig::New();
    flowConfig->OnComplete(CompletionNotice());
    TweenEngine::TweenFlow* flow = TweenEngine::TweenFlow::New(flowConfig);
    for (int32_t i = 0; i < Nakri::Array<CorvaEngine::Transform*>::LengthOf(transforms); ++i)
    {
        CorvaEngine::Transform* transform = transforms->GetData()[i];
        // Each transform gets two tweens at fixed times: transform 0 at 0 and kSecondStart,
        // transform 2 at 2 * kSpacing and 2 * kSpacing + kSecondStart. Start times do not depend
        // on when earlier tweens end, so steps may overlap, unlike in the chain.
        const float start = kSpacing * float(i);
        flow->Insert(start, Tween::New(transform, kTweenDuration, config));
        flow->Insert(start + kSecondStart, Tween::New(transform, kTweenDuration, config));
    }
    flow->Play();
    tween = flow;
}

void TweenFlowTest::Register(Nakri::ImageBuilder& image)
{
    image.Class<TweenFlowTest>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("transforms", &TweenFlowTest::transforms)
        .Method<&TweenFlowTest::Start>("Start");
}

// ---- TweenPathTest

void TweenPathTest::Start()
{
    // A missing path asset logs an error; the tween then runs without a path.
    TweenEngine::Spline* path = TweenEngine::Spline::New(Text(GameLiterals::TweenTestPathName), false);
    TweenConfig* config = TweenConfig::New();
    // No completion callback is attached here, in contrast to the chain and flow tests.
    config->PositionPath(path, true, 2, lookTarget)->SetIterations(-1, LoopType::PingPong);
    tween = TweenManager::To(target, kDuration, config);
}

void TweenPathTest::Register(Nakri::ImageBuilder& image)
{
    image.Class<TweenPathTest>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("target", &TweenPathTest::target)
        .Field("lookTarget", &TweenPathTest::lookTarget)
        .Method<&TweenPathTest::Start>("Start");
}

// ---- TweenShakeTest

Rect TweenShakeTest::ShakeButtonRect(int32_t n)
{
    // This panel has no state label, so button 0 starts at row 0. The buttons are twice as wide,
    // 340, to hold the longer labels.
    return Rect(kMargin, kMargin + kRowStep * float(n), kButtonWidth + kButtonWidth, kButtonHeight);
}

// Raises an index exception for a number outside the table, before the current tween is touched.
void TweenShakeTest::StartShake(int32_t n)
{
    if (n < 0 || n >= kShakeCount)
        Nakri::RaiseIndexOutOfRangeException();
    if (tween != nullptr)
    {
        // Completing comes before destroying so that the old shake reaches its end state; dropped
        // midway, it could leave the target displaced, and the next shake would begin from there.
        tween->Complete();
        tween->Destroy();
    }
    const ShakeButton& button = kShakeButtons[n];
    TweenConfig* config = TweenConfig::New();
    // All shakes of a button go into one config and so run in the same tween. Button 5 adds 1 on
    // each axis for position and scale (mask 3), then 150 on each axis for rotation (mask 4).
    for (int32_t i = 0; i < button.count; ++i)
    {
        const Shake& shake = button.shakes[i];
        config->Shake(Vector3(shake.amount, shake.amount, shake.amount), shake.what, shake.frameInterval, false);
    }
    tween = TweenManager::To(target, kDuration, config);
}

void TweenShakeTest::OnGUI()
{
    for (int32_t n = 0; n < kShakeCount; ++n)
        if (GUI::Button(ShakeButtonRect(n), Text(kShakeButtons[n].label)))
            StartShake(n);
}

void TweenShakeTest::Register(Nakri::ImageBuilder& image)
{
    image.Class<TweenShakeTest>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("target", &TweenShakeTest::target)
        .Method<&TweenShakeTest::OnGUI>("OnGUI", Nakri::kMethodPrivate);
}

// ---- FpsCounter

void FpsCounter::Awake()
{
    CorvaEngine::Application::set_targetFrameRate(kTargetFrameRate);
    // The counter writes to a text component and has no OnGUI of its own, so it can do without the
    // GUI layout pass.
    set_useGUILayout(false);
}

void FpsCounter::Start()
{
    // Without a text component there is nowhere to show the rate, so the counter logs this once
    // and disables itself.
    if (GetComponent<CorvaEngine::GUIText>() == nullptr)
    {
        CorvaEngine::Debug::Log(Text(kNoTextLog));
        set_enabled(false);
        return;
    }
    timeLeft = updateInterval;
}

void FpsCounter::Update()
{
    const float delta = CorvaEngine::Time::get_deltaTime();
    timeLeft -= delta;
    // Delta time is scaled, so dividing the time scale by it gives the real rate: at half speed
    // and 60 real frames a second, delta is about 0.00833 and 0.5 / 0.00833 is 60. The countdown
    // above uses the scaled delta, so slow motion lengthens the interval in real time.
    accumulated += CorvaEngine::Time::get_timeScale() / delta;
    ++frames;
    if (timeLeft > 0.0f)
        return;
    // Start may have found no text and switched the counter off after this
    // frame's update began.
    CorvaEngine::GUIText* text = GetComponent<CorvaEngine::GUIText>();
    if (text == nullptr)
        return;
    // The mean of the per-frame rates, not frames over elapsed time: frames of 0.01 s and 0.04 s
    // give (100 + 25) / 2 = 62.5. The divisor is at least 1, as this frame has been counted.
    const float fps = accumulated / float(frames);
    text->set_text(StringMembers::Format(Text(kFpsFormat), Nakri::Box<float>::New(fps)));
    const bool low = fps < kLowFrameRate;
    // The colour is skipped when the text has no material; the number is still shown.
    if (CorvaEngine::Material* material = text->get_material())
        material->set_color(low ? CorvaEngine::Color::yellow() : CorvaEngine::Color::green());
    // A low rate keeps averaging from the last reset.
    if (low)
        return;
    // Reached only at kLowFrameRate or above. While the rate is low, timeLeft stays at or below
    // zero, so the text is rewritten every frame until the running average recovers.
    timeLeft = updateInterval;
    accumulated = 0.0f;
    frames = 0;
}

void FpsCounter::Register(Nakri::ImageBuilder& image)
{
    image.Class<FpsCounter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("updateInterval", &FpsCounter::updateInterval)
        .Field("accumulated", &FpsCounter::accumulated, Nakri::kFieldPrivate)
        .Field("frames", &FpsCounter::frames, Nakri::kFieldPrivate)
        .Field("timeLeft", &FpsCounter::timeLeft, Nakri::kFieldPrivate)
        .Method<&FpsCounter::Awake>("Awake")
        .Method<&FpsCounter::Start>("Start")
        .Method<&FpsCounter::Update>("Update");
}
} // namespace Game
