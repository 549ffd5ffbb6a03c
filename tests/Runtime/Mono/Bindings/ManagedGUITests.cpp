/*
 * Checks the managed immediate-mode GUI: pass entry and exit, styles, skins, automatic layout,
 * windows and sliders. Tests reach it in two ways: Send pushes an event through the GUI manager
 * into scripts whose OnGUI forwards to a function the test installs, while InPass builds the
 * surroundings of a pass by hand around a lambda and returns what the lambda raised. Event types
 * are plain numbers: 0 is mouse down, 1 mouse up, 3 a drag, 7 repaint, 8 layout and 12 a used
 * event. Layout tests have to run a layout event before a repaint, because the repaint reads
 * rectangles from the tree the layout event recorded. Much of the state is static or belongs to
 * display 0, so the fixture and several tests put it back by hand.
 */
#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/IMGUI/GUI.h"
#include "Managed/CorvaEngine/IMGUI/GUILayout.h"
#include "Managed/CorvaEngine/IMGUI/GUILayoutEntry.h"
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/IMGUI/GUIUtility.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/IMGUI/GUIScriptCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/Bindings/IMGUIBindings.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Services/Input/GUIEventData.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/Runtime/Mono/Bindings/GUIScriptClasses.h"
#include "tests/Runtime/Mono/Bindings/GUITestClasses.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace BindingTests
{
// constinit has the class descriptions built at compile time, so they are ready before any dynamic
// initialiser can ask for them.
constinit Nakri::ClassInfo GUIScript::s_Class{Nakri::DescribeClass<GUIScript>("Bindings", "GUIScript")};
constinit Nakri::ClassInfo TargetedGUIScript::s_Class{
    Nakri::DescribeClass<TargetedGUIScript>("Bindings", "TargetedGUIScript")};

void GUIScript::OnGUI()
{
    // Null is a normal state here: the fixture clears the function before and after each test, and
    // a script then draws nothing.
    if (s_OnGUI != nullptr)
        s_OnGUI();
}

// Only TargetedGUIScript gets the target attribute, and its mask of 6 is the value
// TargetAttributeValue reads back. GUIScript stays without one to cover the answer for a missing
// attribute.
void RegisterGUIScriptClasses(Nakri::ImageBuilder& image)
{
    image.Class<GUIScript>().TypeAttributes(Nakri::kTypePublic).Method<&GUIScript::OnGUI>("OnGUI");
    image.Class<TargetedGUIScript>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&TargetedGUIScript::OnGUI>("OnGUI")
        .MethodAttribute<CorvaEngine::GUITargetAttribute>([](CorvaEngine::GUITargetAttribute* attribute)
                                                          { attribute->targetDisplayMask = 6; });
    RegisterMouseProbe(image);
}
} // namespace BindingTests

namespace
{
using BindingTests::GUIScript;
using BindingTests::RaisedBy;
using BindingTests::Text;
using CorvaEngine::Color;
using CorvaEngine::EventType;
using CorvaEngine::GUI;
using CorvaEngine::GUIContent;
using CorvaEngine::GUIExitException;
using CorvaEngine::GUILayout;
using CorvaEngine::GUILayoutEntry;
using CorvaEngine::GUILayoutGroup;
using CorvaEngine::GUILayoutOption;
using CorvaEngine::GUILayoutOptions;
using CorvaEngine::GUILayoutUtility;
using CorvaEngine::GUISettings;
using CorvaEngine::GUISkin;
using CorvaEngine::GUIStyle;
using CorvaEngine::GUIStyleState;
using CorvaEngine::GUITargetAttribute;
using CorvaEngine::GUIUtility;
using CorvaEngine::GUIWordWrapEntry;
using CorvaEngine::ImagePosition;
using CorvaEngine::LayoutCache;
using CorvaEngine::Rect;
using CorvaEngine::RectOffset;
using CorvaEngine::SliderHandler;
using CorvaEngine::SliderState;
using CorvaEngine::Vector2;

// Managed values the OnGUI functions of a test see and leave.
struct Shared
{
    GUISkin* skin = nullptr;
    bool clicked = false;
    int32_t clicks = 0;
    Rect rect{};
    float value = 0.0f;
    // Counts the runs of OnGUI, so that a test can tell a script that never ran from one whose
    // control did not react.
    int32_t passes = 0;
};
Shared s_Shared;

class ManagedGUITest : public BindingTests::BindingSceneTest
{
protected:
    // Static state is cleared here as well as in the destructor, because it outlives a single
    // test. The IMGUI module exists before the tests touch any GUI state.
    ManagedGUITest()
    {
        s_Shared = Shared();
        GUIScript::s_OnGUI = nullptr;
        GUIBindingTests::Recorded() = {};
        GUIBindingTests::InstallCaptureRecording();
        CreateIMGUIModule();
        time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, time);
        // The clock is set to 0 and installed as the time source before Reset and ResetTime, so
        // the manager starts from the fake time and not from the real one.
        s_Now = 0.0;
        TimeManager::SetTimeSource([] { return s_Now; });
        time->Reset();
        time->ResetTime(true);
        // A step time left by an earlier test could lie ahead of a clock that starts again at 0
        // and would then hold back the scrollbar's repeat.
        GUI::s_NextScrollStepTime = 0.0;
        GUI::s_ScrollTroughSide = 0;
    }
    // The manager leaves the table before it is destroyed. The two skin pointers are static, so
    // they are cleared to keep the next test from starting with this test's skin.
    ~ManagedGUITest() override
    {
        GUIScript::s_OnGUI = nullptr;
        s_Shared = Shared();
        TimeManager::SetTimeSource(nullptr);
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(time);
        DestroyIMGUIModule();
        GUIBindingTests::UninstallCaptureRecording();
        GUI::s_Skin = nullptr;
        GUISkin::s_Current = nullptr;
    }

    static GUISkin* NewSkin()
    {
        GUISkin* skin = GUISkin::New();
        skin->Apply();
        return skin;
    }

    // One event through every GUI script, as the engine's queue sends it.
    static void Send(int32_t type, Vector2f mouse = Vector2f(0.0f, 0.0f))
    {
        GUIEventData event(0);
        event.type = type;
        event.mousePosition = mouse;
        GetGUIManager()->DoGUIEvent(event, true);
    }

    // The body inside a GUI pass of display 0 for an event of the type, without a script.
    template <class Body> BindingTests::Raised InPass(int32_t type, Vector2f mouse, Body&& body)
    {
        // The master event is made current first, then its type and mouse position are
        // overwritten, and only then does the clip state begin from it. BeginGUIObject opens the
        // control list last. BeginGUI is not called, so a body that needs a skin or a layout tree
        // has to set that up itself.
        GetGUIScriptCalls()->MakeMasterEventCurrent(0);
        GUIState& state = GetGUIState(0);
        GUIEventData& event = state.GetEvent();
        event.type = type;
        event.mousePosition = mouse;
        state.clipState.BeginOnGUI(event);
        BeginGUIObject(state, controls);
        // The exception is caught here so that the pass is closed and the clip stack reset even
        // when the body raises. Otherwise the next pass would begin inside this one's leftovers.
        BindingTests::Raised raised = RaisedBy(body);
        EndGUIObject(state);
        state.clipState.Reset();
        return raised;
    }

    // The wrapper returned by get_margin points into the style's own record, so these setters
    // change the style directly and nothing has to be assigned back.
    static RectOffset* Margin(GUIStyle* style, int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        RectOffset* margin = style->get_margin();
        margin->set_left(left);
        margin->set_right(right);
        margin->set_top(top);
        margin->set_bottom(bottom);
        return margin;
    }

    // Heights and vertical margins are zero, which leaves only the width pass with something to
    // compute. The stretch is written after construction so that it replaces what the constructor
    // took from the style.
    static GUILayoutEntry* Entry(float minWidth, float maxWidth, int32_t stretch, int32_t left, int32_t right)
    {
        GUIStyle* style = GUIStyle::New();
        Margin(style, left, right, 0, 0);
        GUILayoutEntry* entry = GUILayoutEntry::New(minWidth, maxWidth, 0.0f, 0.0f, style);
        entry->stretchWidth = stretch;
        return entry;
    }

    // Fake time in seconds. It is static because the time source is a lambda without captures.
    static inline double s_Now = 0.0;
    TimeManager* time = nullptr;
    // Control list handed to each InPass of a test. It is kept between passes, so a test that
    // counts its entries clears it first.
    IMGUIBehaviourState controls;
};

// Pass entry points

TEST_F(ManagedGUITest, AScriptButtonClicksThroughQueuedMouseDownAndUp)
{
    // The skin travels through s_Shared because the OnGUI function captures nothing.
    s_Shared.skin = NewSkin();
    // Fixed sizes: the test skin has no font to measure with.
    for (GUIStyle* style : {s_Shared.skin->get_label(), s_Shared.skin->get_button()})
    {
        style->set_fixedWidth(100.0f);
        style->set_fixedHeight(20.0f);
        Margin(style, 0, 0, 0, 0);
    }
    GUIScript::s_OnGUI = []
    {
        GUI::set_skin(s_Shared.skin);
        GUILayout::Label(Text("Score"));
        if (GUILayout::Button(Text("Play")))
            ++s_Shared.clicks;
        ++s_Shared.passes;
    };
    GameObject* object = NewGameObject("gui");
    Script<GUIScript>(*object);
    // Drops messages logged while the object was set up, so the final check sees only what the
    // passes logged.
    log.entries.clear();
    // Layout and repaint place the button below the label.
    Send(7);
    ASSERT_GT(s_Shared.passes, 0) << (log.Messages().empty() ? "" : log.Messages()[0]);
    // The label takes y 0 to 20 and the button y 20 to 40, both 100 wide, so (5, 30) is in the
    // middle of the button.
    const Vector2f inside(5.0f, 30.0f);
    // The press only makes the button the hot control. The click is counted at the release over
    // the same control, which also gives the hot control up.
    Send(0, inside);
    EXPECT_EQ(s_Shared.clicks, 0);
    EXPECT_NE(GetGUIState(0).GetHotControl(), 0);
    Send(1, inside);
    EXPECT_EQ(s_Shared.clicks, 1);
    EXPECT_EQ(GetGUIState(0).GetHotControl(), 0);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
}

// BeginGUI takes a skin mode, an identifier and a layout kind. The body first dirties the skin and
// the changed flag so that their reset can be seen.
TEST_F(ManagedGUITest, BeginGUIResetsSkinAndChangedAndBeginsLayoutOnlyForALayoutKind)
{
    GUISkin* own = NewSkin();
    const BindingTests::Raised raised = InPass(8, Vector2f(),
                                               [&]
                                               {
                                                   GUI::s_Skin = own;
                                                   GetGUIState(0).changed = true;
                                                   // Selects a cache for identifier 77 first, so that
                                                   // there is a tree to compare with: kind 0 must keep
                                                   // this very group, and kind 1 in a layout event must
                                                   // replace it.
                                                   GUILayoutUtility::SelectIDList(77, false);
                                                   GUILayoutGroup* before = GUILayoutUtility::get_current()->topLevel;
                                                   GUIUtility::BeginGUI(3, 77, 0);
                                                   EXPECT_NE(GUI::s_Skin, own);
                                                   EXPECT_EQ(GUISkin::get_current(), GUI::s_Skin);
                                                   EXPECT_FALSE(GetGUIState(0).changed);
                                                   EXPECT_EQ(GUIUtility::s_SkinMode, 3);
                                                   // Kind 0: the layout tree is not rebuilt.
                                                   EXPECT_EQ(GUILayoutUtility::get_current()->topLevel, before);
                                                   GUIUtility::BeginGUI(3, 77, 1);
                                                   EXPECT_NE(GUILayoutUtility::get_current()->topLevel, before);
                                               });
    EXPECT_EQ(raised.klass, nullptr) << raised.message;
}

TEST_F(ManagedGUITest, EndGUISelectsTheCacheClearsTemporariesAndExitsAlsoWhenLayoutRaises)
{
    int32_t exits = 0;
    const BindingTests::Raised raised =
        InPass(8, Vector2f(),
               [&]
               {
                   // EndGUI picks the layout cache by this identifier, which is why the body can
                   // later reach the same cache by selecting 1234.
                   GUIUtility::s_OriginalID = 1234;
                   GUIContent::Temp(Text("kept"));
                   // Kind 0 in a layout event lays nothing out, but still selects
                   // the script's cache, making an empty one.
                   GUIUtility::EndGUI(0);
                   LayoutCache* current = GUILayoutUtility::get_current();
                   EXPECT_EQ(current->topLevel->entries->Count(), 0);
                   EXPECT_EQ(GUIContent::get_tempText()->m_Text, nullptr);
                   // Clearing the temporaries sets their text to null but must leave the shared
                   // empty content alone.
                   EXPECT_EQ(System::String::ToUtf8(GUIContent::get_none()->m_Text), "");
                   // A free group whose child is not a group makes layout raise.
                   GUILayoutUtility::SelectIDList(1234, false)
                       ->windows->Add(GUILayoutEntry::New(0.0f, 0.0f, 0.0f, 0.0f, nullptr));
                   GUIContent::Temp(Text("left"));
                   // The inner RaisedBy catches the failed cast, so the body runs on and the outer
                   // result stays empty.
                   const BindingTests::Raised failed = RaisedBy([] { GUIUtility::EndGUI(1); });
                   EXPECT_EQ(failed.klass, System::InvalidCastException::StaticClass());
                   ++exits;
               });
    EXPECT_EQ(raised.klass, nullptr) << raised.message;
    // The counter would still be 0 if an exception had left the body before its last statement.
    EXPECT_EQ(exits, 1);
}

// The method peels off TargetInvocationException layers until something else remains, and answers
// true only when that is a GUIExitException. Two layers around an exit therefore count as handled,
// while a wrapped ArgumentException does not. A wrapper without an inner exception ends at null
// and gives false, as does a null argument.
TEST_F(ManagedGUITest, EndGUIFromExceptionUnwrapsExactInvocationExceptions)
{
    using System::Reflection::TargetInvocationException;
    System::Exception* exit = GUIExitException::New();
    System::Exception* other = System::Exception::New(System::ArgumentException::StaticClass(), "no");
    const struct
    {
        const char* what;
        System::Exception* exception;
        bool handled;
    } cases[] = {
        {"exit", exit, true},
        {"wrapped twice", TargetInvocationException::New(TargetInvocationException::New(exit)), true},
        {"wrapped other", TargetInvocationException::New(other), false},
        {"invocation without inner", TargetInvocationException::New(nullptr), false},
        {"other", other, false},
        {"null", nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUIUtility::EndGUIFromException(c.exception), c.handled) << c.what;
}

TEST_F(ManagedGUITest, GuardRefusesGUICallsOutsideAPass)
{
    // Each of these entry points runs with no pass open. The message has to mention OnGUI, so that
    // a script writer learns where the call belongs.
    for (auto call : {+[] { GUI::get_skin(); }, +[] { GUI::Label(Rect(), Text("x"), GUIStyle::get_none()); },
                      +[] { GUILayoutUtility::GetRect(GUIContent::get_none(), GUIStyle::get_none(), nullptr); }})
    {
        const BindingTests::Raised raised = RaisedBy(call);
        EXPECT_EQ(raised.klass, System::ArgumentException::StaticClass());
        EXPECT_NE(raised.message.find("OnGUI"), std::string::npos) << raised.message;
    }
    // A null style is refused before native code reads it.
    const BindingTests::Raised raised =
        InPass(7, Vector2f(), [] { GUI::Button(Rect(0.0f, 0.0f, 5.0f, 5.0f), GUIContent::get_none(), nullptr); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    // So is a layout control or a control of the skin's styles in a pass
    // that has no skin.
    for (auto call :
         {+[] { GUILayout::Label(Text("x")); }, +[] { GUI::Label(Rect(), Text("x")); },
          +[] { GUI::Button(Rect(), Text("x")); }, +[] { GUI::HorizontalSlider(Rect(), 1.0f, 0.0f, 2.0f); }})
    {
        const BindingTests::Raised skinless = InPass(8, Vector2f(),
                                                     [&]
                                                     {
                                                         // The skin is cleared inside the pass, so the null
                                                         // reference comes from the missing skin and not from
                                                         // the check for an open pass.
                                                         GUI::s_Skin = nullptr;
                                                         call();
                                                     });
        EXPECT_EQ(skinless.klass, System::NullReferenceException::StaticClass());
    }
    // The loop above left the skin null. That these calls raise ArgumentException, not a null
    // reference, shows that the pass check comes before the skin is read.
    for (auto call :
         {+[] { GUI::Button(Rect(), Text("x")); }, +[] { GUI::HorizontalSlider(Rect(), 1.0f, 0.0f, 2.0f); }})
        EXPECT_EQ(RaisedBy(call).klass, System::ArgumentException::StaticClass());
}

// One identifier holds one state object at a time. Asking for identifier 5 with the same type
// returns the stored object, and asking with another type replaces it. When SliderState is
// requested again it is a new object, so state such as a running drag is gone. Identifier 6 has an
// object of its own.
TEST_F(ManagedGUITest, ControlStateObjectsPerIdentifierAndExactType)
{
    System::Type* sliderState = SliderState::StaticClass()->GetSystemType();
    System::Type* content = GUIContent::StaticClass()->GetSystemType();
    System::Object* first = GUIUtility::GetControlStateObject(sliderState, 5);
    EXPECT_EQ(GUIUtility::GetControlStateObject(sliderState, 5), first);
    EXPECT_EQ(first->GetClass(), SliderState::StaticClass());
    System::Object* other = GUIUtility::GetControlStateObject(content, 5);
    EXPECT_EQ(other->GetClass(), GUIContent::StaticClass());
    System::Object* again = GUIUtility::GetControlStateObject(sliderState, 5);
    EXPECT_NE(again, first);
    EXPECT_EQ(GUIUtility::GetControlStateObject(sliderState, 6) == again, false);
}

// The lookup gives the attribute's mask when the method carries one, and -1 both when the method
// has no attribute and when the class has no such method.
TEST_F(ManagedGUITest, TargetAttributeValue)
{
    const auto value = [](const Nakri::ClassInfo* klass, const char* method)
    { return GUITargetAttribute::GetGUITargetAttrValue(klass->GetSystemType(), Text(method)); };
    EXPECT_EQ(value(BindingTests::TargetedGUIScript::StaticClass(), "OnGUI"), 6);
    EXPECT_EQ(value(GUIScript::StaticClass(), "OnGUI"), -1);
    EXPECT_EQ(value(BindingTests::TargetedGUIScript::StaticClass(), "Update"), -1);
    // The engine reads the same answer through its calls.
    int32_t mask = 0;
    // The engine's variant reports success through its return value and writes the mask to its
    // last argument.
    ASSERT_TRUE(
        GetGUIScriptCalls()->GetGUITargetAttrValue(BindingTests::TargetedGUIScript::StaticClass(), "OnGUI", mask));
    EXPECT_EQ(mask, 6);
}

// Setting the value on the state itself records nothing, so the trace has one entry for each of
// the three set_hotControl calls. The first of them already finds 0 and must still remove the
// capture.
TEST_F(ManagedGUITest, HotControlZeroRemovesCaptureEvenWhenAlreadyZero)
{
    GetGUIState(0).SetHotControl(0);
    GUIUtility::set_hotControl(0);
    GUIUtility::set_hotControl(4);
    GUIUtility::set_hotControl(0);
    EXPECT_EQ(GUIBindingTests::Recorded().trace,
              (std::vector<std::string>{"RemoveCapture", "TakeCapture", "RemoveCapture"}));
}

// Styles and content

TEST_F(ManagedGUITest, TemporaryContentsAreReusedAndCleared)
{
    // Temp hands out one shared object for text. After the second call the first pointer reads "b"
    // as well, so a temporary content must be used before the next one is requested.
    GUIContent* a = GUIContent::Temp(Text("a"));
    GUIContent* b = GUIContent::Temp(Text("b"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(System::String::ToUtf8(b->m_Text), "b");
    GUIContent::ClearTemporaries();
    // Clearing empties the shared object in place, so a pointer kept from earlier now sees a null
    // text.
    EXPECT_EQ(b->m_Text, nullptr);
    EXPECT_EQ(System::String::ToUtf8(GUIContent::get_none()->m_Text), "");
    EXPECT_EQ(RaisedBy([] { GUIContent::New(static_cast<GUIContent*>(nullptr)); }).klass,
              System::NullReferenceException::StaticClass());
}

// The wrappers are views, not copies: the hover wrapper's pointer is the address of the hover
// field in the native style. A setter on it therefore changes the style at once, and m_SourceStyle
// refers back to the style that owns the memory.
TEST_F(ManagedGUITest, StateAndOffsetWrappersAreCachedAndPointIntoTheRecord)
{
    GUIStyle* style = GUIStyle::New();
    ::GUIStyle& native = *static_cast<::GUIStyle*>(style->m_Ptr.value);
    GUIStyleState* hover = style->get_hover();
    EXPECT_EQ(style->get_hover(), hover);
    EXPECT_EQ(hover->m_Ptr.value, &native.hover);
    EXPECT_EQ(hover->m_SourceStyle, style);
    hover->set_textColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(native.hover.textColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    RectOffset* padding = style->get_padding();
    EXPECT_EQ(style->get_padding(), padding);
    EXPECT_EQ(padding->m_SourceStyle, style);
    padding->set_left(7);
    EXPECT_EQ(native.padding.left, 7);
    // Setters copy into the record and leave the cache alone.
    GUIStyleState* own = GUIStyleState::New();
    own->set_textColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    style->set_normal(own);
    EXPECT_EQ(native.normal.textColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // The style keeps handing out its own wrapper. Later changes to the assigned state object do
    // not reach the style.
    EXPECT_NE(style->get_normal(), own);
    EXPECT_EQ(RaisedBy([&] { style->set_normal(nullptr); }).klass, System::NullReferenceException::StaticClass());
}

TEST_F(ManagedGUITest, StylesWithoutARecordRaiseBeforeTheEngineReadsIt)
{
    // As a style whose record was cleaned up, or a state copied from one.
    auto* empty = static_cast<GUIStyle*>(GUIStyle::StaticClass()->New());
    // Created through the class instead of through New of the type itself, these objects have no
    // native record behind their pointer. The cases below must notice that and raise.
    auto* emptyState = static_cast<GUIStyleState*>(GUIStyleState::StaticClass()->New());
    GUIStyle* style = GUIStyle::New();
    const struct
    {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"lineHeight", [&] { empty->get_lineHeight(); }},
        {"CalcSize", [&] { empty->CalcSize(GUIContent::get_none()); }},
        {"Draw", [&] { empty->Draw(Rect(), GUIContent::get_none(), false, false, false, false); }},
        {"state copy", [&] { style->set_hover(emptyState); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RaisedBy(c.call).klass, System::NullReferenceException::StaticClass()) << c.what;
    // The same holds for a control that is handed such a style in the middle of a repaint.
    const BindingTests::Raised label =
        InPass(7, Vector2f(), [&] { GUI::Label(Rect(), GUIContent::get_none(), empty); });
    EXPECT_EQ(label.klass, System::NullReferenceException::StaticClass());
}

TEST_F(ManagedGUITest, ScreenSizeAndHeightDependence)
{
    GUIStyle* style = GUIStyle::New();
    RectOffset* padding = style->get_padding();
    padding->set_left(2);
    padding->set_right(3);
    padding->set_top(1);
    padding->set_bottom(1);
    // Padding is added to the content and the width rounded up: 10.2 + 2 + 3 = 15.2 becomes 16,
    // and 7 + 1 + 1 = 9 stays.
    Vector2 size = style->CalcScreenSize(Vector2(10.2f, 7.0f));
    EXPECT_EQ(size.x, 16.0f);
    EXPECT_EQ(size.y, 9.0f);
    // A fixed width replaces the computed one and leaves the height as it was, with no padding
    // added to the 40.
    style->set_fixedWidth(40.0f);
    size = style->CalcScreenSize(Vector2(10.2f, 7.0f));
    EXPECT_EQ(size.x, 40.0f);
    EXPECT_EQ(size.y, 9.0f);

    // Height depends on width only when text can wrap: no fixed height, word wrap on, and an image
    // position that shows text. The last three rows each break one of these conditions.
    const struct
    {
        float fixedHeight;
        bool wordWrap;
        ImagePosition image;
        bool depends;
    } cases[] = {
        {0.0f, true, ImagePosition::ImageLeft, true},
        {0.0f, true, ImagePosition::ImageOnly, false},
        {0.0f, false, ImagePosition::ImageLeft, false},
        {12.0f, true, ImagePosition::TextOnly, false},
    };
    for (const auto& c : cases)
    {
        style->set_fixedHeight(c.fixedHeight);
        style->set_wordWrap(c.wordWrap);
        style->set_imagePosition(c.image);
        EXPECT_EQ(style->get_isHeightDependantOnWidth(), c.depends) << c.fixedHeight << c.wordWrap;
    }
}

// The cursor is visible in the first half of each flash period and fully transparent in the
// second. With a speed of 1, time 0.2 is visible and 0.7 is not. With the 2-second default, 0.7 is
// 0.35 of a period and visible, while 1.5 is 0.75 and hidden. A speed of 0 turns blinking off.
TEST_F(ManagedGUITest, CursorBlinkFollowsTheSkinsFlashSpeed)
{
    GUISkin* skin = NewSkin();
    // CursorColor takes no skin argument and reads the settings of the current skin, so the skin
    // has to be made current first.
    skin->MakeCurrent();
    GUISettings* settings = skin->get_settings();
    settings->m_CursorColor = Color(0.2f, 0.4f, 0.6f, 1.0f);
    const Color visible = settings->m_CursorColor;
    const auto at = [&](double seconds, float speed)
    {
        settings->m_CursorFlashSpeed = speed;
        s_Now = seconds;
        return GUIStyle::CursorColor();
    };
    EXPECT_EQ(at(0.7, 0.0f), visible);
    EXPECT_EQ(at(0.7, 1.0f), Color(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(at(0.2, 1.0f), visible);
    // A negative or NaN speed takes the platform's 2 seconds.
    EXPECT_EQ(at(0.7, -3.0f), visible);
    EXPECT_EQ(at(1.5, -3.0f), Color(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(at(1.5, std::nanf("")), Color(0.0f, 0.0f, 0.0f, 0.0f));
    settings->m_CursorFlashSpeed = 0.25f;
    EXPECT_EQ(settings->get_cursorFlashSpeed(), 0.25f);
    settings->m_CursorFlashSpeed = -3.0f;
    // The field keeps the negative number, and the getter is what swaps in the default.
    EXPECT_EQ(settings->get_cursorFlashSpeed(), 2.0f);
}

// Null content is reported in the log and not raised, so a script's pass goes on. The log is
// emptied after the style is made, so the count covers the draw alone.
TEST_F(ManagedGUITest, DrawWithNullContentLogsOnceAndDrawsNothing)
{
    GUIStyle* style = GUIStyle::New();
    log.entries.clear();
    const BindingTests::Raised raised =
        InPass(7, Vector2f(), [&] { style->Draw(Rect(0.0f, 0.0f, 10.0f, 10.0f), nullptr, 3, false); });
    EXPECT_EQ(raised.klass, nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("null"), std::string::npos);
}

TEST_F(ManagedGUITest, CursorDrawsOnlyInRepaintAndSelectionInEveryEvent)
{
    GUIStyle* style = GUIStyle::New();
    GUISkin* skin = NewSkin();
    // The cursor colour comes from the current skin's settings, so one has to be current before
    // the calls below.
    skin->MakeCurrent();
    GUIContent* content = GUIContent::New(Text("abc"));
    // Mouse down, repaint and layout are run in turn, and neither call may raise in any of them.
    for (int32_t type : {0, 7, 8})
    {
        const BindingTests::Raised raised =
            InPass(type, Vector2f(),
                   [&]
                   {
                       style->DrawCursor(Rect(0, 0, 50, 20), content, 1, 1);
                       style->DrawWithTextSelection(Rect(0, 0, 50, 20), content, 1, 0, 2);
                   });
        EXPECT_EQ(raised.klass, nullptr) << type << " " << raised.message;
    }
}

// Skins

TEST_F(ManagedGUITest, SkinCacheNamesItsSlotsInEntryOrderAndCustomStylesOverride)
{
    GUISkin* skin = NewSkin();
    System::Collections::Generic::List<GUIStyle*>* styles = skin->GetCachedStyles();
    ASSERT_EQ(styles->Count(), GUISkin::kSlotCount);
    // Position in the cached list mapped to the slot it holds. Slot 6 comes ahead of slots 4 and
    // 5, and the others keep their own order, so position 4 is slot 6 and position 5 is slot 4.
    const int32_t order[] = {0, 1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (int32_t i = 0; i < GUISkin::kSlotCount; ++i)
    {
        EXPECT_EQ((*styles)[i], skin->GetSlot(order[i])) << i;
        EXPECT_EQ(System::String::ToUtf8((*styles)[i]->get_name()), GUISkin::kSlotNames[order[i]]);
    }
    GUIStyle* custom = GUIStyle::New();
    custom->set_name(Text("BUTTON"));
    // Element 0 of the array stays null, so building the cache has to cope with a gap.
    Nakri::Array<GUIStyle*>* customs = Nakri::Array<GUIStyle*>::New(2);
    (*customs)[1] = custom;
    skin->set_customStyles(customs);
    // Lookup ignores case, and a custom style hides the built-in one of the same name. The skin's
    // button property still returns the built-in style.
    EXPECT_EQ(skin->FindStyle(Text("button")), custom);
    EXPECT_EQ(skin->FindStyle(Text("Label")), skin->get_label());
    EXPECT_NE(skin->get_button(), custom);
    // The custom style took over an existing name, so the number of cached styles does not grow.
    EXPECT_EQ(skin->GetCachedStyles()->Count(), GUISkin::kSlotCount);
}

TEST_F(ManagedGUITest, NullCustomStylesStillBuildAndUnknownNamesGiveTheErrorStyle)
{
    GUISkin* skin = NewSkin();
    log.entries.clear();
    // A null array costs one log message, yet the cache is still built and the built-in styles
    // stay reachable by name.
    skin->set_customStyles(nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(skin->FindStyle(Text("horizontalslider")), skin->get_horizontalSlider());
    log.entries.clear();
    // An unknown name does not give null. The caller gets the shared error style with red text,
    // and the log names the style that was asked for.
    GUIStyle* error = skin->GetStyle(Text("nothing here"));
    EXPECT_EQ(error, GUISkin::get_error());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("nothing here"), std::string::npos);
    EXPECT_TRUE(error->get_stretchHeight());
    const ::GUIStyle& native = *static_cast<::GUIStyle*>(error->m_Ptr.value);
    EXPECT_EQ(native.normal.textColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(ManagedGUITest, SkinWithMissingSlotsGetsFreshStyles)
{
    GUISkin* skin = NewSkin();
    // With both the slot and the cache gone, the next lookup has to rebuild the cache. It fills
    // the empty slot with a new style and stores it there, so the property and the lookup return
    // the same object.
    skin->m_label = nullptr;
    skin->m_StyleCache = nullptr;
    GUIStyle* found = skin->FindStyle(Text("label"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, skin->get_label());
    EXPECT_NE(found->m_Ptr.value, nullptr);
}

TEST_F(ManagedGUITest, AssigningNullOrDestroyedSkinFallsBackToTheDefault)
{
    GUISkin* own = NewSkin();
    GUISkin* destroyed = NewSkin();
    // Only the native object is destroyed. The managed wrapper is still a non-null pointer, and
    // set_skin has to treat it like null all the same.
    DestroyObjectChecked(static_cast<Object*>(GetCachedNativePointer(destroyed)));
    int32_t changes = 0;
    // The listener captures nothing, so it reaches the local counter through this static pointer.
    static int32_t* s_Changes = nullptr;
    s_Changes = &changes;
    GUISkin::SkinChangedDelegate* listener =
        GUISkin::SkinChangedDelegate::New(nullptr, [](System::Object*) { ++*s_Changes; });
    GUISkin::add_skinChanged(listener);
    const BindingTests::Raised raised = InPass(7, Vector2f(),
                                               [&]
                                               {
                                                   GUI::set_skin(own);
                                                   EXPECT_EQ(GUISkin::get_current(), own);
                                                   GUI::set_skin(destroyed);
                                                   EXPECT_EQ(GUI::get_skin(), GUIUtility::GetDefaultSkin());
                                                   GUI::set_skin(nullptr);
                                                   EXPECT_EQ(GUI::get_skin(), GUIUtility::GetDefaultSkin());
                                               });
    // The listener has to go before the test returns, because a later skin change would otherwise
    // write through a pointer to a local that no longer exists.
    GUISkin::remove_skinChanged(listener);
    EXPECT_EQ(raised.klass, nullptr) << raised.message;
    EXPECT_GE(changes, 1);
}

// Layout entries and groups

TEST_F(ManagedGUITest, OptionsApplyInOrderWithTheFinalMaximumFix)
{
    const auto entry = [](std::initializer_list<std::pair<int32_t, float>> options)
    {
        GUILayoutOptions* array = GUILayoutOptions::New(int32_t(options.size()));
        int32_t i = 0;
        for (const auto& [type, value] : options)
            (*array)[i++] = GUILayoutOption::New(GUILayoutOption::Type(type), Nakri::Box<float>::New(value));
        return GUILayoutEntry::New(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::New(), array);
    };
    // The later option wins. Here the minimum of 80 comes after the maximum of 50 and lifts it to
    // 80; in the reverse order below, the maximum of 50 pulls the minimum down to 50.
    GUILayoutEntry* a = entry({{GUILayoutOption::maxWidth, 50.0f}, {GUILayoutOption::minWidth, 80.0f}});
    EXPECT_EQ(a->minWidth, 80.0f);
    EXPECT_EQ(a->maxWidth, 80.0f);
    GUILayoutEntry* b = entry({{GUILayoutOption::minWidth, 80.0f}, {GUILayoutOption::maxWidth, 50.0f}});
    EXPECT_EQ(b->minWidth, 50.0f);
    EXPECT_EQ(b->maxWidth, 50.0f);
    // Only a minimum is given while the maximum starts at 0, so the maximum is raised to 30 to
    // keep the range valid.
    GUILayoutEntry* c = entry({{GUILayoutOption::minHeight, 30.0f}});
    EXPECT_EQ(c->minHeight, 30.0f);
    EXPECT_EQ(c->maxHeight, 30.0f);

    // The value is unboxed as exactly a float, so a boxed integer raises instead of being
    // converted.
    GUILayoutOptions* wrong = GUILayoutOptions::New(1);
    (*wrong)[0] = GUILayoutOption::New(GUILayoutOption::fixedWidth, Nakri::Box<int32_t>::New(3));
    EXPECT_EQ(RaisedBy([&] { GUILayoutEntry::New(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::New(), wrong); }).klass,
              System::InvalidCastException::StaticClass());
    // The options are wrong here too, but the null style is hit first, so the style is read before
    // the options are applied.
    EXPECT_EQ(RaisedBy([&] { GUILayoutEntry::New(0.0f, 0.0f, 0.0f, 0.0f, nullptr, wrong); }).klass,
              System::NullReferenceException::StaticClass());

    // A width option marks the height flag and a height option the width flag.
    GUILayoutGroup* group = GUILayoutGroup::New();
    GUILayoutOptions* width = GUILayoutOptions::New(1);
    (*width)[0] = GUILayout::Width(10.0f);
    group->ApplyOptions(width);
    EXPECT_TRUE(group->userSpecifiedHeight);
    EXPECT_FALSE(group->userSpecifiedWidth);
}

TEST_F(ManagedGUITest, HorizontalGroupTakesItsChildrensOuterMarginsAndPlacesThem)
{
    GUILayoutGroup* group = GUILayoutGroup::New();
    group->isVertical = false;
    GUILayoutEntry* first = Entry(10.0f, 30.0f, 0, 4, 4);
    GUILayoutEntry* second = Entry(20.0f, 20.0f, 1, 4, 4);
    group->Add(first);
    group->Add(second);
    group->CalcWidth();
    // The gap between neighbours is the larger of the two facing margins, here 4, and not their
    // sum. That gives 10 + 20 + 4 = 34 at least and 30 + 20 + 4 = 54 at most. The outer margins of
    // 4 become the group's own.
    EXPECT_EQ(group->childMinWidth, 34.0f);
    EXPECT_EQ(group->childMaxWidth, 54.0f);
    EXPECT_EQ(group->m_Margin->get_left(), 4);
    EXPECT_EQ(group->m_Margin->get_right(), 4);
    // The 60 available are 6 more than the maximum of 54. The first child stops at its maximum of
    // 30, and the one that stretches takes the rest, 20 + 6 = 26. It starts after the first child
    // and the gap, at 30 + 4 = 34.
    group->SetHorizontal(0.0f, 60.0f);
    EXPECT_EQ(first->rect.x, 0.0f);
    EXPECT_EQ(first->rect.width, 30.0f);
    EXPECT_EQ(second->rect.x, 34.0f);
    EXPECT_EQ(second->rect.width, 26.0f);
}

TEST_F(ManagedGUITest, VerticalGroupTakesTheSmallestLeftMarginAndSpacersAddNoGap)
{
    GUILayoutGroup* group = GUILayoutGroup::New();
    for (int32_t left : {2, 5, 3})
        group->Add(Entry(10.0f, 10.0f, 0, left, 0));
    group->CalcWidth();
    // The smallest left margin, 2, moves out to the group, and the other children are indented by
    // what they have beyond it. The widest is the one with margin 5: 10 + (5 - 2) = 13.
    EXPECT_EQ(group->childMinWidth, 13.0f);
    EXPECT_EQ(group->childMaxWidth, 13.0f);

    // Spacers take neither spacing nor a margin gap.
    GUILayoutGroup* row = GUILayoutGroup::New();
    row->isVertical = false;
    row->spacing = 5.0f;
    GUIStyle* space = GUILayoutUtility::get_spaceStyle();
    row->Add(Entry(10.0f, 10.0f, 0, 0, 3));
    row->Add(GUILayoutEntry::New(7.0f, 7.0f, 0.0f, 0.0f, space));
    row->Add(Entry(10.0f, 10.0f, 0, 3, 0));
    row->CalcWidth();
    // The two real entries share one spacing of 5 and one margin gap of 3 across the spacer, which
    // adds only its own 7. The total is 35.
    EXPECT_EQ(row->childMinWidth, 10.0f + 7.0f + 10.0f + 5.0f + 3.0f);
    // The space style keeps stretch-width off however a script sets it.
    space->set_stretchWidth(true);
    EXPECT_FALSE(GUILayoutUtility::get_spaceStyle()->get_stretchWidth());
}

// A half goes to the even neighbour, so 2.5 lands on 2 and 4.5 on 4, where rounding halves up
// would give 3 and 5.
TEST_F(ManagedGUITest, PlacementRoundsHalvesToEven)
{
    for (const auto& [x, placed] : {std::pair{2.5f, 2.0f}, std::pair{3.5f, 4.0f}, std::pair{4.5f, 4.0f}})
    {
        GUILayoutGroup* row = GUILayoutGroup::New();
        row->isVertical = false;
        GUILayoutEntry* child = Entry(10.0f, 10.0f, 0, 0, 0);
        row->Add(child);
        row->CalcWidth();
        row->SetHorizontal(x, 10.0f);
        EXPECT_EQ(child->rect.x, placed) << x;
    }
}

// The child asks for 10 to 200 and wants to stretch. A fixed width in the group's style overrules
// all of that: minimum and maximum become 70 and the stretch drops to 0.
TEST_F(ManagedGUITest, FixedWidthStyleOverridesAGroupsMeasurement)
{
    GUILayoutGroup* group = GUILayoutGroup::New();
    GUIStyle* fixed = GUIStyle::New();
    fixed->set_fixedWidth(70.0f);
    group->set_style(fixed);
    group->Add(Entry(10.0f, 200.0f, 1, 0, 0));
    group->CalcWidth();
    EXPECT_EQ(group->minWidth, 70.0f);
    EXPECT_EQ(group->maxWidth, 70.0f);
    EXPECT_EQ(group->stretchWidth, 0);
}

TEST_F(ManagedGUITest, MaximumHeightOptionMakesTheWidthPassReadPadding)
{
    GUILayoutGroup* group = GUILayoutGroup::New();
    group->get_style();
    GUILayoutOptions* options = GUILayoutOptions::New(1);
    (*options)[0] = GUILayoutOption::New(GUILayoutOption::maxHeight, Nakri::Box<float>::New(40.0f));
    // A height option sets the flag for a user-specified width, and that flag is what the width
    // pass looks at when it decides where the children's margins go.
    group->ApplyOptions(options);
    group->Add(Entry(10.0f, 10.0f, 0, 6, 6));
    group->CalcWidth();
    // The children's margins stay inside as padding instead of moving out.
    EXPECT_EQ(group->m_Margin->get_left(), 0);
    // The child's 10 plus its left and right margins of 6 each.
    EXPECT_EQ(group->minWidth, 10.0f + 12.0f);
}

TEST_F(ManagedGUITest, WordWrapEntryWithFixedHeightKeepsIt)
{
    GUIStyle* style = GUIStyle::New();
    style->set_wordWrap(true);
    GUILayoutOptions* options = GUILayoutOptions::New(1);
    (*options)[0] = GUILayout::Height(33.0f);
    GUIWordWrapEntry* entry = GUIWordWrapEntry::New(style, GUIContent::New(Text("some words")), options);
    // Wrapped text would be taller at width 10 than at 400, so the same height for both shows that
    // the fixed height replaces the measurement. SetHorizontal comes first because wrapping would
    // depend on the width it assigns.
    for (float width : {10.0f, 400.0f})
    {
        entry->SetHorizontal(0.0f, width);
        entry->CalcHeight();
        EXPECT_EQ(entry->minHeight, 33.0f);
        EXPECT_EQ(entry->maxHeight, 33.0f);
    }
}

// Layout driver

TEST_F(ManagedGUITest, GetRectInUsedLayoutAndLaterEvents)
{
    GUIStyle* style = GUIStyle::New();
    style->set_stretchWidth(false);
    GUILayoutOptions* width = GUILayoutOptions::New(1);
    (*width)[0] = GUILayout::Width(80.0f);
    // A used event gets a placeholder rectangle and adds nothing to the tree, so it does not
    // disturb the matching of requests between layout and repaint.
    BindingTests::Raised raised = InPass(12, Vector2f(),
                                         [&]
                                         {
                                             GUILayoutUtility::Begin(500);
                                             const Rect rect = GUILayoutUtility::GetRect(
                                                 GUIContent::Temp(Text("a long label text")), style, width);
                                             EXPECT_EQ(rect, Rect(0.0f, 0.0f, 1.0f, 1.0f));
                                             EXPECT_EQ(GUILayoutUtility::get_current()->topLevel->entries->Count(), 0);
                                         });
    EXPECT_EQ(raised.klass, nullptr) << raised.message;
    raised = InPass(8, Vector2f(),
                    [&]
                    {
                        // The same identifier is used in each pass so that the repaint finds the
                        // tree built here. This pass also returns the placeholder, because sizes
                        // are known only after Layout has run.
                        GUILayoutUtility::Begin(500);
                        EXPECT_EQ(GUILayoutUtility::GetRect(GUIContent::Temp(Text("a long label text")), style, width),
                                  Rect(0.0f, 0.0f, 1.0f, 1.0f));
                        GUILayoutUtility::Layout();
                    });
    EXPECT_EQ(raised.klass, nullptr) << raised.message;
    raised = InPass(7, Vector2f(),
                    [&]
                    {
                        // In a repaint the requests are matched to the recorded entries by order.
                        // One entry was recorded, so the first request gets its rectangle and the
                        // second raises. A script must therefore ask for the same controls in both
                        // events.
                        GUILayoutUtility::Begin(500);
                        s_Shared.rect =
                            GUILayoutUtility::GetRect(GUIContent::Temp(Text("a long label text")), style, width);
                        // A second request runs past the tree.
                        const BindingTests::Raised past =
                            RaisedBy([&] { GUILayoutUtility::GetRect(GUIContent::get_none(), style, nullptr); });
                        EXPECT_EQ(past.klass, System::ArgumentException::StaticClass());
                        EXPECT_NE(past.message.find("1"), std::string::npos) << past.message;
                        EXPECT_NE(past.message.find("7"), std::string::npos) << past.message;
                    });
    EXPECT_EQ(raised.klass, nullptr) << raised.message;
    EXPECT_EQ(s_Shared.rect.width, 80.0f);
}

TEST_F(ManagedGUITest, TopLevelGroupIsLimitedByScreenPoints)
{
    ResetScreenState();
    ReportScreenGeometry(1136, 640, kLandscapeLeft);
    GUIStyle* wide = GUIStyle::New();
    GUILayoutOptions* options = GUILayoutOptions::New(2);
    (*options)[0] = GUILayoutOption::New(GUILayoutOption::minWidth, Nakri::Box<float>::New(2000.0f));
    (*options)[1] = GUILayoutOption::New(GUILayoutOption::minHeight, Nakri::Box<float>::New(1000.0f));
    const BindingTests::Raised raised = InPass(8, Vector2f(),
                                               [&]
                                               {
                                                   // The limit is in points, not pixels: at 2 pixels
                                                   // per point the 1136 by 640 screen is 568 by 320
                                                   // points. The entry asks for at least 2000 by 1000,
                                                   // so the top group ends at the screen size.
                                                   GetGUIState(0).pixelsPerPoint = 2.0f;
                                                   GUILayoutUtility::Begin(600);
                                                   GUILayoutUtility::GetRect(GUIContent::get_none(), wide, options);
                                                   GUILayoutUtility::Layout();
                                                   GUILayoutGroup* top = GUILayoutUtility::get_current()->topLevel;
                                                   EXPECT_EQ(top->rect.width, 568.0f);
                                                   EXPECT_EQ(top->rect.height, 320.0f);
                                               });
    // The scale belongs to the state of display 0 and the geometry is global, so both are put back
    // before the result is checked and before other tests run.
    GetGUIState(0).pixelsPerPoint = 1.0f;
    ResetScreenState();
    EXPECT_EQ(raised.klass, nullptr) << raised.message;
}

TEST_F(ManagedGUITest, AreaHasAFixedSizeAndResetCoordinates)
{
    GUIStyle* style = GUIStyle::New();
    style->set_stretchWidth(false);
    GUILayoutOptions* width = GUILayoutOptions::New(1);
    (*width)[0] = GUILayout::Width(30.0f);
    GUILayoutGroup* area = nullptr;
    // The layout pass comes first and the repaint second, and the rectangle checked after the loop
    // is the one the repaint returned.
    for (int32_t type : {8, 7})
    {
        const BindingTests::Raised raised =
            InPass(type, Vector2f(),
                   [&]
                   {
                       GUILayoutUtility::Begin(700);
                       GUILayout::BeginArea(Rect(10.0f, 20.0f, 100.0f, 50.0f));
                       area = GUILayoutUtility::get_current()->topLevel;
                       s_Shared.rect = GUILayoutUtility::GetRect(GUIContent::get_none(), style, width);
                       GUILayout::EndArea();
                       // Layout runs after EndArea, when the area is complete. The repaint must
                       // not lay out again, as it only reads the result.
                       if (type == 8)
                           GUILayoutUtility::Layout();
                   });
        ASSERT_EQ(raised.klass, nullptr) << raised.message;
    }
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->resetCoords);
    EXPECT_EQ(area->rect, Rect(10.0f, 20.0f, 100.0f, 50.0f));
    // Children are placed from the area's own origin.
    EXPECT_EQ(s_Shared.rect.x, 0.0f);
    EXPECT_EQ(s_Shared.rect.width, 30.0f);
}

// Controls

TEST_F(ManagedGUITest, EmptyGroupPushesTheClipOnlyAndContentMarksTheMouseInside)
{
    // The last two rows differ only in the mouse: x 20 lies in the area's 10 to 60 and marks the
    // mouse as used, while x 200 does not. With empty content and the empty style the group does
    // not claim the mouse even when it is inside.
    GUIStyle* style = GUIStyle::New();
    const Rect area(10.0f, 10.0f, 50.0f, 50.0f);
    const struct
    {
        bool none;
        Vector2f mouse;
        bool used;
    } cases[] = {
        {true, Vector2f(20.0f, 20.0f), false},
        {false, Vector2f(20.0f, 20.0f), true},
        {false, Vector2f(200.0f, 20.0f), false},
    };
    for (const auto& c : cases)
    {
        // The flag stays set between passes, so each row has to start from false.
        GetGUIState(0).mouseUsed = false;
        int32_t depth = 0;
        const BindingTests::Raised raised =
            InPass(0, c.mouse,
                   [&]
                   {
                       if (c.none)
                           GUI::BeginGroup(area, GUIContent::get_none(), GUIStyle::get_none());
                       else
                           GUI::BeginGroup(area, GUIContent::New(Text("box")), style);
                       depth = int32_t(GetGUIState(0).clipState.GetCount());
                       GUI::EndGroup();
                   });
        EXPECT_EQ(raised.klass, nullptr) << raised.message;
        EXPECT_EQ(GetGUIState(0).mouseUsed, c.used) << c.none << " " << c.mouse.x;
        // One clip comes from the pass itself and one from the group, so the group pushes its clip
        // in every row, also without content.
        EXPECT_EQ(depth, 2);
    }
}

TEST_F(ManagedGUITest, SliderWithExplicitIdAsksForNone)
{
    GUIStyle* trough = GUIStyle::New();
    GUIStyle* thumb = GUIStyle::New();
    const Rect area(0.0f, 0.0f, 110.0f, 20.0f);
    // A caller that passes an identifier must not use up an entry of the control list, and 0 means
    // that the slider asks for one. The mouse is far outside, so the press has no other effect.
    for (const auto& [id, asked] : {std::pair{7, 0u}, std::pair{0, 1u}})
    {
        controls.entries.clear();
        InPass(0, Vector2f(500.0f, 500.0f),
               [&, id = id] { GUI::Slider(area, 5.0f, 0.0f, 0.0f, 10.0f, trough, thumb, true, id); });
        EXPECT_EQ(controls.entries.size(), asked) << id;
    }
}

TEST_F(ManagedGUITest, CallWindowDelegateForcesTheWindowSize)
{
    // The window function captures nothing, so it leaves its findings in statics. The pointer is
    // reset at each run because the static keeps its last value.
    static GUILayoutGroup* s_Top = nullptr;
    static float s_Sizes[3] = {};
    s_Top = nullptr;
    GUISkin* skin = NewSkin();
    GUI::WindowFunction* function = GUI::WindowFunction::New(nullptr,
                                                             [](System::Object*, int32_t)
                                                             {
                                                                 s_Top = GUILayoutUtility::get_current()->topLevel;
                                                                 // The sizes are copied inside the window function
                                                                 // because the later layout step works on the same
                                                                 // group. They show that the limits were forced
                                                                 // before the function ran.
                                                                 s_Sizes[0] = s_Top->minWidth;
                                                                 s_Sizes[1] = s_Top->maxWidth;
                                                                 s_Sizes[2] = s_Top->minHeight;
                                                             });
    const BindingTests::Raised raised =
        InPass(8, Vector2f(),
               [&]
               {
                   // The call gets a skin of its own for the window. The null before and after
                   // shows that it restores the caller's skin instead of leaving the window's in
                   // place.
                   GUI::s_Skin = nullptr;
                   GUI::CallWindowDelegate(function, 42, 0, skin, 1, 200.0f, 100.0f, GUIStyle::New());
                   EXPECT_EQ(GUI::s_Skin, nullptr);
               });
    ASSERT_EQ(raised.klass, nullptr) << raised.message;
    ASSERT_NE(s_Top, nullptr);
    EXPECT_EQ(s_Top->windowID, 42);
    EXPECT_EQ(s_Sizes[0], 200.0f);
    EXPECT_EQ(s_Sizes[1], 200.0f);
    EXPECT_EQ(s_Sizes[2], 100.0f);
    // The window's tree was laid out before CallWindowDelegate returned, so the test makes no
    // Layout call of its own.
    EXPECT_EQ(s_Top->rect.width, 200.0f);
    EXPECT_EQ(s_Top->rect.height, 100.0f);
    // A null function raises after the skin was set.
    const BindingTests::Raised missing =
        InPass(7, Vector2f(), [&] { GUI::CallWindowDelegate(nullptr, 42, 0, skin, 0, 0.0f, 0.0f, GUIStyle::New()); });
    EXPECT_EQ(missing.klass, System::NullReferenceException::StaticClass());
}

TEST_F(ManagedGUITest, AWindowDraggedByItsTitleMovesAndItsButtonStillClicks)
{
    static GUI::WindowFunction* s_Tools = nullptr;
    static GUI::WindowFunction* s_Notes = nullptr;
    s_Shared.skin = NewSkin();
    s_Shared.rect = Rect(100.0f, 100.0f, 200.0f, 120.0f);
    static Rect s_Notes_Rect;
    s_Notes_Rect = Rect(250.0f, 150.0f, 200.0f, 120.0f);
    s_Tools = GUI::WindowFunction::New(nullptr,
                                       [](System::Object*, int32_t)
                                       {
                                           // The button starts at y 30, below the 20-high strip
                                           // that DragWindow uses as a handle, so a press can
                                           // never mean both.
                                           if (GUI::Button(Rect(10.0f, 30.0f, 80.0f, 20.0f), Text("Go")))
                                               ++s_Shared.clicks;
                                           GUI::DragWindow(Rect(0.0f, 0.0f, 10000.0f, 20.0f));
                                       });
    s_Notes = GUI::WindowFunction::New(nullptr, [](System::Object*, int32_t) { GUI::DragWindow(); });
    GUIScript::s_OnGUI = []
    {
        GUI::set_skin(s_Shared.skin);
        // Window returns the rectangle as the engine currently holds it. A drag reaches the script
        // only because this result is stored and passed in again at the next call.
        s_Shared.rect = GUI::Window(7, s_Shared.rect, s_Tools, Text("Tools"));
        s_Notes_Rect = GUI::Window(8, s_Notes_Rect, s_Notes, Text("Notes"));
    };
    GameObject* object = NewGameObject("gui");
    Script<GUIScript>(*object);
    log.entries.clear();
    // Collects the identifiers in list order, which runs from the front window to the back one.
    auto order = []
    {
        std::vector<int32_t> ids;
        for (const auto& window : GetGUIState(0).windowList->windows)
            ids.push_back(window->id);
        return ids;
    };
    Send(7);
    ASSERT_NE(GetGUIState(0).windowList, nullptr);
    EXPECT_EQ(order(), (std::vector<int32_t>{7, 8}));
    // The title pressed, moved by (40, 25) and released.
    Send(0, Vector2f(130.0f, 110.0f));
    // The press at (130, 110) is at (30, 10) inside the window, within its title strip, so the
    // drag takes the hot control.
    EXPECT_NE(GetGUIState(0).GetHotControl(), 0);
    Send(3, Vector2f(170.0f, 135.0f));
    Send(1, Vector2f(170.0f, 135.0f));
    EXPECT_EQ(GetGUIState(0).GetHotControl(), 0);
    Send(7);
    // The start at (100, 100) plus the drag of (40, 25) gives (140, 125).
    EXPECT_EQ(s_Shared.rect.x, 140.0f);
    EXPECT_EQ(s_Shared.rect.y, 125.0f);
    CorvaEngine::Rect asked{};
    GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(7, &asked);
    EXPECT_EQ(asked.x, 140.0f);
    EXPECT_EQ(asked.y, 125.0f);
    // An unknown window identifier yields a rectangle without width instead of an exception.
    GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(99, &asked);
    EXPECT_EQ(asked.width, 0.0f);
    EXPECT_EQ(s_Shared.clicks, 0);
    // The button moved with its window: (10, 30) inside it.
    Send(0, Vector2f(160.0f, 160.0f));
    Send(1, Vector2f(160.0f, 160.0f));
    // The window is now at (140, 125), so (160, 160) is (20, 35) inside it, and the button covers
    // 10 to 90 by 30 to 50.
    EXPECT_EQ(s_Shared.clicks, 1);
    // The two overlap: a press where only the back one shows brings it
    // forward, one where both are takes the front one.
    Send(0, Vector2f(300.0f, 200.0f));
    Send(1, Vector2f(300.0f, 200.0f));
    // The point (300, 200) lies in both windows, since Tools spans x 140 to 340 and Notes x 250 to
    // 450. The front window takes the press and the order stays.
    EXPECT_EQ(order(), (std::vector<int32_t>{7, 8}));
    Send(0, Vector2f(400.0f, 200.0f));
    Send(1, Vector2f(400.0f, 200.0f));
    // At x 400 only Notes is hit, so it moves to the front of the list.
    EXPECT_EQ(order(), (std::vector<int32_t>{8, 7}));
    // Moving by ID: the script's rectangle takes it at its next call.
    const CorvaEngine::Rect moved(5.0f, 6.0f, 200.0f, 120.0f);
    // This changes the engine's record only. The script's copy still holds the old place until the
    // next Send runs OnGUI.
    GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(7, &moved);
    Send(7);
    EXPECT_EQ(s_Shared.rect.x, 5.0f);
    EXPECT_EQ(s_Shared.rect.y, 6.0f);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
}

// Sliders and scrollbars

class SliderTest : public ManagedGUITest
{
protected:
    // The styles start without fixed sizes, so tests that need a thumb of known width set it
    // themselves. The hot control lives in the state of display 0 and could be left over from an
    // earlier test.
    SliderTest()
    {
        trough = GUIStyle::New();
        thumb = GUIStyle::New();
        GetGUIState(0).SetHotControl(0);
    }

    // Runs one event on a 20-high slider with the mouse at mid-height and returns the new value,
    // which the caller feeds back in as a script would. With the default width of 110 and a thumb
    // of 10 the thumb travels 100 pixels, so a range of 0 to 100 moves one unit per pixel.
    float Event(int32_t type, float x, float value, float size, float start, float end, float width = 110.0f)
    {
        float result = value;
        const BindingTests::Raised raised = InPass(type, Vector2f(x, 10.0f),
                                                   [&] {
                                                       result = GUI::Slider(Rect(0.0f, 0.0f, width, 20.0f), value, size,
                                                                            start, end, trough, thumb, true, kId);
                                                   });
        EXPECT_EQ(raised.klass, nullptr) << raised.message;
        return result;
    }

    // A fixed identifier lets the tests compare it with the hot control and fetch the slider's
    // drag state.
    static constexpr int32_t kId = 31;
    GUIStyle* trough = nullptr;
    GUIStyle* thumb = nullptr;
};

TEST_F(SliderTest, PressOnTheThumbDragsWithoutChange)
{
    thumb->set_fixedWidth(10.0f);
    // Thumb at 50..60; the hit rectangle widens it to 49..61.
    GetGUIState(0).changed = false;
    // The press at 60.5 misses the drawn thumb but falls into the widened hit area. Had it counted
    // as a trough press, the value would have jumped to 55.5.
    EXPECT_EQ(Event(0, 60.5f, 50.0f, 0.0f, 0.0f, 100.0f), 50.0f);
    EXPECT_FALSE(GetGUIState(0).changed);
    EXPECT_EQ(GetGUIState(0).GetHotControl(), kId);
    auto* state =
        static_cast<SliderState*>(GUIUtility::GetControlStateObject(SliderState::StaticClass()->GetSystemType(), kId));
    EXPECT_TRUE(state->dragging);
    // The value at the press is stored because later drag events are computed from it.
    EXPECT_EQ(state->dragOriginValue, 50.0f);
}

TEST_F(SliderTest, PressOnAPlainTroughJumpsClamped)
{
    thumb->set_fixedWidth(10.0f);
    // The thumb is centred on the pointer, so its left edge goes to 90 - 5 = 85. At 109 the result
    // of 104 is cut to 100, and at 1 the result of -4 is cut to 0.
    EXPECT_EQ(Event(0, 90.0f, 50.0f, 0.0f, 0.0f, 100.0f), 85.0f);
    EXPECT_TRUE(GetGUIState(0).changed);
    // The press made the slider hot, and there is no release event here, so each new press starts
    // from a cleared hot control.
    GetGUIState(0).SetHotControl(0);
    EXPECT_EQ(Event(0, 109.0f, 50.0f, 0.0f, 0.0f, 100.0f), 100.0f);
    GetGUIState(0).SetHotControl(0);
    EXPECT_EQ(Event(0, 1.0f, 50.0f, 0.0f, 0.0f, 100.0f), 0.0f);
    // Outside the control, or with an empty range, nothing happens.
    GetGUIState(0).SetHotControl(0);
    EXPECT_EQ(Event(0, 300.0f, 50.0f, 0.0f, 0.0f, 100.0f), 50.0f);
    // With start and end both 100 there is no range to map the pointer to. The value is returned
    // as it came, even though 50 is outside that range.
    EXPECT_EQ(Event(0, 90.0f, 50.0f, 0.0f, 100.0f, 100.0f), 50.0f);
    EXPECT_EQ(GetGUIState(0).GetHotControl(), 0);
}

TEST_F(SliderTest, DragMovesInValueUnits)
{
    thumb->set_fixedWidth(10.0f);
    // 2 pixels per value: the thumb of 50 spans 100..110.
    EXPECT_EQ(Event(0, 104.0f, 50.0f, 0.0f, 0.0f, 100.0f, 210.0f), 50.0f);
    // The pointer moved 50 pixels from the press at 104, which is 25 units, so 50 becomes 75. The
    // call passes 50 again because the result builds on the value stored at the press.
    EXPECT_EQ(Event(3, 154.0f, 50.0f, 0.0f, 0.0f, 100.0f, 210.0f), 75.0f);
    // A release by another control leaves the hot control alone.
    GetGUIState(0).SetHotControl(99);
    EXPECT_EQ(Event(1, 154.0f, 75.0f, 0.0f, 0.0f, 100.0f, 210.0f), 75.0f);
    EXPECT_EQ(GetGUIState(0).GetHotControl(), 99);
    GetGUIState(0).SetHotControl(kId);
    Event(1, 154.0f, 75.0f, 0.0f, 0.0f, 100.0f, 210.0f);
    EXPECT_EQ(GetGUIState(0).GetHotControl(), 0);
}

TEST_F(SliderTest, ScrollbarTroughPagesThenRepeatsOnTheMonotonicClock)
{
    // Size 10 over 0..100 on 100 pixels: the thumb of 50 spans 50..60.
    float value = Event(0, 20.0f, 50.0f, 10.0f, 0.0f, 100.0f, 100.0f);
    // One page is nine tenths of the visible size: 50 - 9 = 41. The press at 20 lies before the
    // thumb, so the page goes toward the start and the side is recorded as -1.
    EXPECT_EQ(value, 41.0f);
    EXPECT_EQ(GUI::s_ScrollTroughSide, -1);
    // Held: nothing before 250 milliseconds.
    s_Now = 0.2;
    value = Event(7, 20.0f, value, 10.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ(value, 41.0f);
    s_Now = 0.251;
    value = Event(7, 20.0f, value, 10.0f, 0.0f, 100.0f, 100.0f);
    // The clock has just passed 0.25, so the held press pages once more.
    EXPECT_EQ(value, 32.0f);
    // Then every 30 milliseconds at most.
    value = Event(7, 20.0f, value, 10.0f, 0.0f, 100.0f, 100.0f);
    // The clock has not moved since the last step, so a second repaint at the same time must not
    // page again.
    EXPECT_EQ(value, 32.0f);
    s_Now = 0.282;
    value = Event(7, 20.0f, value, 10.0f, 0.0f, 100.0f, 100.0f);
    // 31 milliseconds have passed since the step at 0.251, just over the repeat interval.
    EXPECT_EQ(value, 23.0f);
    s_Now = 0.313;
    value = Event(7, 20.0f, value, 10.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ(value, 14.0f);
    // The thumb (14..24) reached the pointer: the page stops.
    s_Now = 0.4;
    value = Event(7, 20.0f, value, 10.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ(value, 14.0f);
    // The pointer at 20 is now inside the thumb, so the slider gives up the hot control as well
    // and the repeat cannot resume.
    EXPECT_EQ(GetGUIState(0).GetHotControl(), 0);
}

TEST_F(SliderTest, ReversedScrollbarPagesTheOtherWay)
{
    // The range runs from 100 down to 0, so paging toward the start of the trough adds: 50 + 9 =
    // 59.
    EXPECT_EQ(Event(0, 20.0f, 50.0f, 10.0f, 100.0f, 0.0f, 100.0f), 59.0f);
}

// A slider without a trough style returns the value it was given and does not take the hot
// control, although the press at x 20 is inside it.
TEST_F(SliderTest, MissingStylesLeaveTheValue)
{
    float result = 0.0f;
    InPass(0, Vector2f(20.0f, 10.0f),
           [&] { result = GUI::Slider(Rect(0, 0, 100, 20), 5.0f, 0.0f, 0.0f, 10.0f, nullptr, thumb, true, kId); });
    EXPECT_EQ(result, 5.0f);
    EXPECT_EQ(GetGUIState(0).GetHotControl(), 0);
}

// SliderHandler holds references to managed styles, which have no meaning in a plain native copy.
// The copy must stop with an exception that names the field, the type and the reason. The buffer
// has the record's full size, so the refusal cannot come from lack of room.
TEST_F(ManagedGUITest, ValueRecordsWithReferencesStayOutOfNativeMemory)
{
    SliderHandler handler(Rect(), 0.0f, 0.0f, 0.0f, 1.0f, GUIStyle::New(), GUIStyle::New(), true, 1);
    std::byte copy[sizeof(SliderHandler)] = {};
    const BindingTests::Raised raised =
        RaisedBy([&] { Nakri::CopyValueToNative(&Nakri::ValueTypeClass<SliderHandler>::s_Class, &handler, copy); });
    EXPECT_EQ(raised.message,
              "Cannot marshal field 'slider' of type 'SliderHandler': Reference type field marshaling is not "
              "supported.");
}
} // namespace
