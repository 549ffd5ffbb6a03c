/*
 * Checks that the tween shortcuts build the right tween and that a path component draws and
 * serializes its nodes. The shortcut tests either run a tween over frames and read the target, or
 * inspect the property a shortcut added without running it. The path tests attach a component to a
 * real game object, replace the spline's gizmo calls with a recorder, and compare the written
 * fields with bytes built by hand. All of them rely on the scene fixture to undo the defaults and
 * material calls they change.
 */
#include "Game/Tween/PathComponent.h"
#include "Game/Tween/SplineSolver.h"
#include "Game/Tween/TweenProperties.h"
#include "Game/Tween/TweenShortcuts.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "tests/Game/Tween/TweenSceneTestSupport.h"
#include "tests/Runtime/Mono/ScriptFieldSupport.h"

#include <string>
#include <vector>

namespace TweenTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Transform;
using TweenEngine::PathComponent;
using TweenEngine::TweenShortcuts;

// Adds reading the scale back the way a script would.
class TweenShortcutsTest : public TweenSceneTest
{
protected:
    // If the getter raises, Guarded records the failure and the default vector is returned.
    Vector3 ScaleOf(Transform* transform)
    {
        Vector3 scale;
        Guarded([&] { scale = transform->get_localScale(); });
        return scale;
    }
};

TEST_F(TweenShortcutsTest, FloatScaleToScalesAllAxesInOneSecondWithTheDefaultEase)
{
    // Set before the tween is made, so that the shortcut can only get this ease from the manager's
    // default. The fixture resets it afterwards.
    TweenManager::defaultEaseType = TweenEngine::EaseType::QuadIn;
    Transform* ship = NewTransform();
    Tween* tween = nullptr;
    // One second from the initial scale of 1 to 2, not relative. At half time the eased fraction
    // is 0.5 * 0.5 = 0.25, which gives 1 + 0.25 * (2 - 1) = 1.25 on each axis.
    Guarded([&] { tween = TweenShortcuts::ScaleTo(ship, 1.0f, 2.0f, false); });
    ASSERT_NE(tween, nullptr);
    EXPECT_EQ(tween->get_easeType(), TweenEngine::EaseType::QuadIn);
    Frame(0.5);
    // Quadratic ease-in: a quarter of the way at half time.
    EXPECT_TRUE(Same(ScaleOf(ship), Vector3(1.25f, 1.25f, 1.25f))) << Describe(ScaleOf(ship));
    // The second half brings the elapsed time to exactly the duration, so the scale must be
    // exactly the end value.
    Frame(0.5);
    EXPECT_TRUE(Same(ScaleOf(ship), Vector3(2.0f, 2.0f, 2.0f))) << Describe(ScaleOf(ship));
}

// Table-driven: each row starts one shortcut with the same arguments, and the loop checks the
// single property it added. No frame is run, so the values seen are those the shortcut configured.
TEST_F(TweenShortcutsTest, EachShortcutStartsItsBuildersPropertyToOrFrom)
{
    TweenEngine::ColorTweenPropertyBase::SetMaterialCalls(&StandInMaterialCalls());
    Transform* ship = NewTransform();
    StandInRenderer* renderer = nullptr;
    Guarded(
        [&]
        {
            renderer = static_cast<StandInRenderer*>(StandInRenderer::StaticClass()->New());
            renderer->material = StandInMaterial::New();
        });
    // Three different components, so that a mixed-up axis would show.
    const Vector3 v(3.0f, 4.0f, 5.0f);
    const Color red(1.0f, 0.0f, 0.0f, 1.0f);
    using Start = Tween* (*)(Transform*, StandInRenderer*, Vector3, Color);
    // What one row expects. start is a plain function pointer, so the lambdas capture nothing and
    // are handed every possible target and value; each leaves the parameters it does not use
    // unnamed.
    struct Case
    {
        const char* name;
        Start start;
        const Nakri::ClassInfo* property;
        bool isFrom;
        bool isRelative;
        bool local;
    };
    using namespace TweenEngine;
    // In the position and Euler rows the world variant is started as relative and the local
    // variant as not relative. The two flags therefore differ in each of these rows, and a
    // shortcut that confused them would fail.
    const Case cases[] = {
        {"PositionTo",
         [](Transform* t, StandInRenderer*, Vector3 e, Color) { return TweenShortcuts::PositionTo(t, 1, e, true); },
         PositionTweenProperty::StaticClass(), false, true, false},
        {"LocalPositionTo",
         [](Transform* t, StandInRenderer*, Vector3 e, Color)
         { return TweenShortcuts::LocalPositionTo(t, 1, e, false); },
         PositionTweenProperty::StaticClass(), false, false, true},
        {"EulerAnglesTo",
         [](Transform* t, StandInRenderer*, Vector3 e, Color) { return TweenShortcuts::EulerAnglesTo(t, 1, e, true); },
         EulerAnglesTweenProperty::StaticClass(), false, true, false},
        {"LocalEulerAnglesTo",
         [](Transform* t, StandInRenderer*, Vector3 e, Color)
         { return TweenShortcuts::LocalEulerAnglesTo(t, 1, e, false); },
         EulerAnglesTweenProperty::StaticClass(), false, false, true},
        {"ScaleTo vector",
         [](Transform* t, StandInRenderer*, Vector3 e, Color) { return TweenShortcuts::ScaleTo(t, 1, e, true); },
         ScaleTweenProperty::StaticClass(), false, true, false},
        {"Shake",
         [](Transform* t, StandInRenderer*, Vector3 e, Color) { return TweenShortcuts::Shake(t, 1, e, 1, 2, true); },
         ShakeTweenProperty::StaticClass(), false, false, true},
        {"PositionFrom",
         [](Transform* t, StandInRenderer*, Vector3 e, Color) { return TweenShortcuts::PositionFrom(t, 1, e, true); },
         PositionTweenProperty::StaticClass(), true, true, false},
        {"LocalPositionFrom",
         [](Transform* t, StandInRenderer*, Vector3 e, Color)
         { return TweenShortcuts::LocalPositionFrom(t, 1, e, false); },
         PositionTweenProperty::StaticClass(), true, false, true},
        {"EulerAnglesFrom",
         [](Transform* t, StandInRenderer*, Vector3 e, Color)
         { return TweenShortcuts::EulerAnglesFrom(t, 1, e, true); },
         EulerAnglesTweenProperty::StaticClass(), true, true, false},
        {"LocalEulerAnglesFrom",
         [](Transform* t, StandInRenderer*, Vector3 e, Color)
         { return TweenShortcuts::LocalEulerAnglesFrom(t, 1, e, false); },
         EulerAnglesTweenProperty::StaticClass(), true, false, true},
        {"ScaleFrom",
         [](Transform* t, StandInRenderer*, Vector3 e, Color) { return TweenShortcuts::ScaleFrom(t, 1, e, true); },
         ScaleTweenProperty::StaticClass(), true, true, false},
        {"ColorTo",
         [](Transform*, StandInRenderer* r, Vector3, Color c)
         { return TweenShortcuts::ColorTo(r, 1, c, System::String::New("_Color")); },
         MaterialColorTweenProperty::StaticClass(), false, false, false},
        {"ColorFrom",
         [](Transform*, StandInRenderer* r, Vector3, Color c)
         { return TweenShortcuts::ColorFrom(r, 1, c, System::String::New("_Color")); },
         MaterialColorTweenProperty::StaticClass(), true, false, false},
    };
    for (const Case& c : cases)
    {
        // Adds the row's name to each failure below, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        Tween* tween = nullptr;
        Guarded([&] { tween = c.start(ship, renderer, v, red); });
        ASSERT_NE(tween, nullptr);
        EXPECT_EQ(tween->isFrom, c.isFrom);
        // Stops the test unless there is exactly one property, which makes reading index 0 valid.
        ASSERT_EQ(tween->properties->Count(), 1);
        TweenProperty* property = (*tween->properties)[0];
        // Compares the exact class, so a property of a derived class would not pass.
        EXPECT_EQ(property->GetClass(), c.property);
        // A shake has its own settings, and the row's isRelative is not checked for it. The row
        // passes 1 and 2 for the type and the frame modulus, so swapped arguments would be
        // noticed.
        if (c.property == ShakeTweenProperty::StaticClass())
        {
            auto* shake = static_cast<ShakeTweenProperty*>(property);
            EXPECT_TRUE(Same(shake->magnitude, v));
            EXPECT_EQ(shake->shakeType, 1);
            EXPECT_EQ(shake->frameMod, 2);
            EXPECT_EQ(shake->useLocal, c.local);
        }
        else
        {
            EXPECT_EQ(property->isRelative, c.isRelative);
        }
        // Only the position and Euler properties have a local flag to compare; for scale and
        // colour rows the local column is unused.
        if (c.property == PositionTweenProperty::StaticClass())
        {
            EXPECT_EQ(static_cast<PositionTweenProperty*>(property)->useLocalPosition, c.local);
        }
        if (c.property == EulerAnglesTweenProperty::StaticClass())
        {
            EXPECT_EQ(static_cast<EulerAnglesTweenProperty*>(property)->useLocalEulers, c.local);
        }
        // Colour rows carry a colour and a shader property name instead of a vector, so they are
        // split off before the vector cast below.
        if (c.property == MaterialColorTweenProperty::StaticClass())
        {
            auto* colour = static_cast<MaterialColorTweenProperty*>(property);
            EXPECT_EQ(System::String::ToUtf8(colour->propertyName), "_Color");
            EXPECT_TRUE(colour->configuredEndValue == red);
        }
        else if (c.property != ShakeTweenProperty::StaticClass())
        {
            // The configured value is the vector as passed in, also for relative and From rows; no
            // start value has been worked into it.
            EXPECT_TRUE(Same(static_cast<Vector3TweenPropertyBase*>(property)->configuredEndValue, v));
        }
        // Rows share one ship and one renderer, so each row's tween is dropped before the next row
        // adds another on the same target.
        Guarded([&] { TweenManager::get_tweens()->Clear(); });
    }
}

TEST_F(TweenShortcutsTest, ColorFromShowsTheColourAtOnceAndFadesBack)
{
    TweenEngine::ColorTweenPropertyBase::SetMaterialCalls(&StandInMaterialCalls());
    StandInRenderer* renderer = nullptr;
    Guarded(
        [&]
        {
            renderer = static_cast<StandInRenderer*>(StandInRenderer::StaticClass()->New());
            renderer->material = StandInMaterial::New();
            // Opaque blue is the material's own colour, which a From tween must return to.
            renderer->material->color = Color(0.0f, 0.0f, 1.0f, 1.0f);
            TweenShortcuts::ColorFrom(renderer, 1.0f, Color(1.0f, 0.0f, 0.0f, 0.0f), System::String::New("_Color"));
        });
    // No frame has run yet: the From colour is written while the tween is being added, so the old
    // colour is never shown for a frame.
    EXPECT_TRUE(renderer->material->color == Color(1.0f, 0.0f, 0.0f, 0.0f)) << "applied when added";
    Frame(0.5);
    // Halfway with the linear default ease: red falls from 1 to 0.5, while blue and alpha rise
    // from 0 to 0.5.
    EXPECT_TRUE(renderer->material->color == Color(0.5f, 0.0f, 0.5f, 0.5f));
    Frame(0.5);
    EXPECT_TRUE(renderer->material->color == Color(0.0f, 0.0f, 1.0f, 1.0f));
}

// What the path component draws, with the colour of each line.
struct PathGizmoRecorder
{
    // The colour is stored with each line because it is drawing state that can change between two
    // lines.
    struct Line
    {
        Vector3 from;
        Vector3 to;
        Color color;
    };
    // State is held in statics because the gizmo calls are plain functions without a recorder to
    // refer to. As a result, only one recorder should be alive at a time.
    static Color& CurrentColor()
    {
        static Color color;
        return color;
    }
    static std::vector<Line>& Lines()
    {
        static std::vector<Line> lines;
        return lines;
    }
    // In order: read the current colour, set it, draw a line. The table is static, so the pointer
    // handed to the spline solver stays valid.
    static constexpr TweenEngine::SplineGizmoCalls kCalls{[] { return CurrentColor(); },
                                                          [](Color c) { CurrentColor() = c; },
                                                          [](Vector3 from, Vector3 to) {
                                                              // Takes the colour as it is at this moment, so
                                                              // restoring it after drawing does not alter lines
                                                              // already recorded.
                                                              Lines().push_back({from, to, CurrentColor()});
                                                          }};

    // Clears what an earlier recorder left and starts from white, which differs from the path's
    // own colour, so a path that never set its colour would be caught.
    PathGizmoRecorder()
    {
        Lines().clear();
        CurrentColor() = Color(1, 1, 1, 1);
        TweenEngine::SplineSolver::SetGizmoCalls(&kCalls);
    }
    // Detaches the calls even when an assertion leaves the test early.
    ~PathGizmoRecorder() { TweenEngine::SplineSolver::SetGizmoCalls(nullptr); }
};

class PathComponents : public TweenSceneTest
{
protected:
    // Adds a path component to a new game object by the native route and returns its managed
    // instance, or null on failure, which callers assert on. The object is among those the fixture
    // destroys, so the component goes with it.
    PathComponent* NewPath()
    {
        CorvaEngine::Transform* holder = NewTransform("Path");
        GameObject* gameObject = nullptr;
        // AddComponent works on the native object, so it is fetched from behind the managed one.
        Guarded([&] { gameObject = static_cast<GameObject*>(GetCachedNativePointer(holder->get_gameObject())); });
        if (gameObject == nullptr)
            return nullptr;
        core::string error;
        // The native type is MonoBehaviour for any script; the class passed with it selects
        // PathComponent.
        Corva::Component* added = AddComponent(
            *gameObject, &TypeRecords::MonoBehaviour,
            reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(PathComponent::StaticClass())), &error);
        EXPECT_TRUE(error.empty()) << error.c_str();
        return added != nullptr ? static_cast<PathComponent*>(static_cast<MonoBehaviour*>(added)->GetInstance())
                                : nullptr;
    }
};

TEST_F(PathComponents, DefaultsAndFieldOrder)
{
    PathComponent* path = NewPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(System::String::ToUtf8(path->pathName), "");
    EXPECT_TRUE(path->pathColor == Color(1.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_NE(path->nodes, nullptr);
    // A new path already has two nodes, the fewest the spline accepts.
    ASSERT_EQ(path->nodes->Count(), 2);
    EXPECT_TRUE(Same((*path->nodes)[0], Vector3()) && Same((*path->nodes)[1], Vector3()));
    EXPECT_FALSE(path->hidePath);
    EXPECT_EQ(path->pathResolution, 50);

    std::vector<std::string> names;
    for (const Nakri::FieldInfo* field : PathComponent::StaticClass()->GetFields())
        names.push_back(field->GetName());
    // Order matters as well as names: the fields are serialized in this order, which PathBytes
    // repeats by hand.
    EXPECT_EQ(names, (std::vector<std::string>{"pathName", "pathColor", "nodes", "hidePath", "pathResolution"}));
}

TEST_F(PathComponents, DrawsTheDegeneratePathInItsColourUnlessHidden)
{
    PathComponent* path = NewPath();
    ASSERT_NE(path, nullptr);
    PathGizmoRecorder recorder;
    {
        // Scoped to this draw, so the log further down sees only its own entries.
        LogEntries log;
        Guarded([&] { path->OnDrawGizmos(); });
        EXPECT_TRUE(log.entries.empty());
    }
    // Two nodes at 50 segments each, every one a zero-length line.
    ASSERT_EQ(PathGizmoRecorder::Lines().size(), 100u);
    for (const PathGizmoRecorder::Line& line : PathGizmoRecorder::Lines())
    {
        EXPECT_TRUE(Same(line.from, Vector3()) && Same(line.to, Vector3()));
        EXPECT_TRUE(line.color == Color(1.0f, 0.0f, 1.0f, 1.0f));
    }

    // Emptied so that lines from the first draw cannot hide whether the hidden path drew anything.
    PathGizmoRecorder::Lines().clear();
    path->hidePath = true;
    Guarded([&] { path->OnDrawGizmos(); });
    EXPECT_TRUE(PathGizmoRecorder::Lines().empty());

    // Fewer than two nodes: the spline refuses them with an error and nothing is drawn.
    path->hidePath = false;
    Guarded([&] { path->nodes->Clear(); });
    // Expects exactly one entry: the refusal is reported once and raises no managed exception,
    // which Guarded would turn into a failure.
    LogEntries log;
    Guarded([&] { path->OnDrawGizmos(); });
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_TRUE(PathGizmoRecorder::Lines().empty());
}
// An empty name, the colour, the nodes, hidePath set and a resolution of 7,
// as the player's files hold them.
std::vector<uint8_t> PathBytes(const std::vector<Vector3>& nodes)
{
    ScriptFieldTests::Bytes bytes;
    // The four floats are the default magenta of a new path. The node count follows, so two nodes
    // give a 2 and then six floats.
    bytes.Text("").Add(1.0f).Add(0.0f).Add(1.0f).Add(1.0f).Add(int32_t(nodes.size()));
    for (const Vector3& node : nodes)
        bytes.Add(node.x).Add(node.y).Add(node.z);
    // The flag takes a single byte, so padding follows it before the resolution.
    bytes.Add(true).Pad().Add(int32_t(7));
    return bytes.data;
}

TEST_F(PathComponents, TheNodeListIsSerializedAsAListAndMayBeNull)
{
    // The serializer sees a list of vectors between the colour and the flag.
    std::vector<const Nakri::FieldInfo*> fields;
    // Copied into a vector to be checked by index; 2 is the node list, between the colour at 1 and
    // the flag at 3.
    for (const Nakri::FieldInfo* field : PathComponent::StaticClass()->GetFields())
        fields.push_back(field);
    ASSERT_EQ(fields.size(), 5u);
    const Nakri::FieldInfo* nodes = fields[2];
    EXPECT_STREQ(nodes->GetName(), "nodes");
    EXPECT_EQ(nodes->GetType(), System::Collections::Generic::List<Vector3>::StaticClass());
    // The field holds a reference to the list, so its size is that of a pointer however many nodes
    // there are.
    EXPECT_EQ(nodes->GetSize(), sizeof(void*));
    // The list starts right after the colour and the flag right after the list, so there is no gap
    // on either side.
    EXPECT_EQ(nodes->GetOffset(), fields[1]->GetOffset() + int32_t(sizeof(Color)));
    EXPECT_EQ(fields[3]->GetOffset(), nodes->GetOffset() + int32_t(sizeof(void*)));

    PathComponent* path = NewPath();
    ASSERT_NE(path, nullptr);
    // The flag and the resolution must match the fixed values in PathBytes; name and colour keep
    // their defaults, which it also writes.
    path->hidePath = true;
    path->pathResolution = 7;
    Guarded(
        [&]
        {
            path->nodes->Clear();
            path->nodes->Add(Vector3(1, 2, 3));
            path->nodes->Add(Vector3(4, 5, 6));
        });
    EXPECT_EQ(ScriptFieldTests::WriteFields(path), PathBytes({Vector3(1, 2, 3), Vector3(4, 5, 6)}));

    // A null list is written empty and read back as a list.
    PathComponent* copy = NewPath();
    ASSERT_NE(copy, nullptr);
    // Null must give the same bytes as an empty list: a count of 0 and no vectors.
    copy->nodes = nullptr;
    copy->hidePath = true;
    copy->pathResolution = 7;
    EXPECT_EQ(ScriptFieldTests::WriteFields(copy), PathBytes({}));
    // nodes is still null here, so reading has to create the list before it can fill it.
    ASSERT_TRUE(ScriptFieldTests::ReadFields(copy, PathBytes({Vector3(1, 2, 3), Vector3(4, 5, 6)})));
    ASSERT_NE(copy->nodes, nullptr);
    ASSERT_EQ(copy->nodes->Count(), 2);
    EXPECT_TRUE(Same((*copy->nodes)[0], Vector3(1, 2, 3)) && Same((*copy->nodes)[1], Vector3(4, 5, 6)));

    // Drawing a null list: the spline refuses it with an error, nothing is
    // drawn, and a list set again is drawn.
    PathGizmoRecorder recorder;
    // Reading has set the flag again from the bytes. It must be off, or the draw would stop at the
    // hidden check and never reach the spline.
    copy->hidePath = false;
    copy->nodes = nullptr;
    {
        LogEntries log;
        // Null means nothing was raised: a null list has to end in a logged error, not in an
        // exception.
        EXPECT_EQ(RaisedClass([&] { copy->OnDrawGizmos(); }), nullptr);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(log.entries[0].message.find("at least 2 nodes"), std::string::npos) << log.entries[0].message;
    }
    EXPECT_TRUE(PathGizmoRecorder::Lines().empty());
    // Both components now refer to the same list object, which is enough for drawing.
    copy->nodes = path->nodes;
    Guarded([&] { copy->OnDrawGizmos(); });
    // Two nodes at the resolution of 7 read from the bytes give 2 * 7 = 14 lines.
    EXPECT_EQ(PathGizmoRecorder::Lines().size(), 14u);
}
} // namespace
} // namespace TweenTests
