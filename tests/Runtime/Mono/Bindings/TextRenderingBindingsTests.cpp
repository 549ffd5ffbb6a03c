/*
 * Calls the GUI text and font bindings the way scripts reach them, through managed wrappers, and
 * then checks the native object behind the wrapper. Text and material tests go from script to
 * engine, while the font test goes the other way, from a native notice to a managed listener. The
 * fixture resets the record shared with the GUI test classes around every test, because one test
 * uses it to make its listener raise.
 */
#include "Managed/CorvaEngine/Font.h"
#include "Runtime/Mono/Bindings/TextRenderingBindings.h"
#include "Runtime/Mono/Bindings/TextRenderingScriptingClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/Runtime/Mono/Bindings/GUITestClasses.h"

#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using BindingTests::RaisedBy;
using TextRenderingPrivate::GUIText;

class TextRenderingBindingsTest : public BindingTests::BindingSceneTest
{
protected:
    TextRenderingBindingsTest() { GUIBindingTests::Recorded() = {}; }
    ~TextRenderingBindingsTest() override { GUIBindingTests::Recorded() = {}; }

    GUIText& NewText()
    {
        GameObject* object = NewGameObject("text");
        return *static_cast<GUIText*>(AddComponent(*object, &TypeRecords::TextRenderingPrivate_GUIText, nullptr));
    }
};

TEST_F(TextRenderingBindingsTest, SetTextConvertsAndNullIsEmpty)
{
    GUIText& text = NewText();
    System::Object* wrapper = GetOrCreateScriptingWrapper(&text);
    ASSERT_NE(wrapper, nullptr);
    // The escaped bytes are the UTF-8 form of one non-ASCII character, U+2605, so a conversion
    // that handled only ASCII would fail here.
    GUIText_set_text(wrapper, System::String::New("Score \xe2\x98\x85"));
    EXPECT_EQ(text.GetText(), "Score \xe2\x98\x85");
    GUIText_set_text(wrapper, nullptr);
    EXPECT_EQ(text.GetText(), "");
    const BindingTests::Raised raised = RaisedBy([] { GUIText_set_text(nullptr, nullptr); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(raised.message, "");
}

TEST_F(TextRenderingBindingsTest, MaterialIsCopiedOncePerComponent)
{
    const bool wasPlaying = IsGamePlaying();
    SetGamePlaying(true);
    GUIText& text = NewText();
    Shader* shader = NewTestObject<Shader>();
    Material* shared = Material::CreateMaterial(*shader, 0);
    ASSERT_NE(shared, nullptr);
    shared->SetName("Label");
    text.SetMaterial(shared);
    System::Object* wrapper = GetOrCreateScriptingWrapper(&text);

    System::Object* first = GUIText_get_material(wrapper);
    ASSERT_NE(first, nullptr);
    Material* copy = static_cast<Material*>(GetCachedNativePointer(first));
    ASSERT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "Label (Instance)");
    // Reading the material changes the component: its reference moves from the shared material to
    // the copy, and the copy carries the component's instance ID as its owner.
    EXPECT_EQ(text.GetMaterialReference().GetInstanceID(), copy->GetInstanceID());
    EXPECT_EQ(copy->GetInstantiatedForRenderer(), text.GetInstanceID());
    // The second call finds the component's own copy.
    EXPECT_EQ(GUIText_get_material(wrapper), first);
    EXPECT_EQ(text.GetMaterialReference().GetInstanceID(), copy->GetInstanceID());
    SetGamePlaying(wasPlaying);
}

TEST_F(TextRenderingBindingsTest, RebuildNoticeReachesScriptsThroughTheFontsWrapper)
{
    // The callback is built from a plain function pointer, which can capture nothing, so what it
    // hears goes into a function-local static list. That list outlives the test and is therefore
    // cleared before the listener is added.
    struct Heard
    {
        static void Font(System::Object*, CorvaEngine::Font* font)
        {
            // Recorded before the raise, so a failing listener still leaves its entry.
            Fonts().push_back(font);
            if (GUIBindingTests::Recorded().captureRaises)
                Nakri::RaiseArgumentException("rebuild listener failed");
        }
        static std::vector<System::Object*>& Fonts()
        {
            static std::vector<System::Object*> s_Fonts;
            return s_Fonts;
        }
    };
    Heard::Fonts().clear();
    CorvaEngine::Font::TextureRebuiltCallback* listener =
        CorvaEngine::Font::TextureRebuiltCallback::New(nullptr, &Heard::Font);
    CorvaEngine::Font::add_textureRebuilt(listener);

    TextRendering::Font* withWrapper = NewTestObject<TextRendering::Font>();
    TextRendering::Font* without = NewTestObject<TextRendering::Font>();
    // Only this font gets a wrapper. Of the two notices below, the one from the font without a
    // wrapper reaches no listener, so the list holds a single entry.
    System::Object* wrapper = GetOrCreateScriptingWrapper(withWrapper);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetClass(), CorvaEngine::Font::StaticClass());
    withWrapper->InvokeTextureRebuilt();
    without->InvokeTextureRebuilt();
    EXPECT_EQ(Heard::Fonts(), std::vector<System::Object*>{wrapper});

    // What the listener raises is logged.
    GUIBindingTests::Recorded().captureRaises = true;
    // Emptied so that the first message read below can only come from this notice.
    log.entries.clear();
    withWrapper->InvokeTextureRebuilt();
    // The event is static, so the listener is removed before the assertion, which would leave the
    // function on failure and keep it subscribed for later tests.
    CorvaEngine::Font::remove_textureRebuilt(listener);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_NE(log.Messages()[0].find("rebuild listener failed"), std::string::npos);
}

TEST_F(TextRenderingBindingsTest, ClassCacheEntries)
{
    const TextRenderingScriptingClasses& cache = GetTextRenderingScriptingClasses();
    ASSERT_NE(cache.invokeTextureRebuilt_Internal, nullptr);
    EXPECT_STREQ(cache.invokeTextureRebuilt_Internal->GetName(), "InvokeTextureRebuilt_Internal");
    // The build has none of the layout classes, and does not report them.
    EXPECT_EQ(cache.characterInfo, nullptr);
    EXPECT_EQ(cache.uiVertex, nullptr);
}
} // namespace
