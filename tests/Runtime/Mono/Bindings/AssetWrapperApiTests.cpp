/*
 * Drives the managed wrapper classes for rendering assets, text, screen and image loading the way
 * a script would, and checks the effect on the native objects behind them. Tests either build a
 * wrapper with New and Construct, which attaches a native object, or start from a native object
 * and obtain its wrapper with Wrap; GetCachedNativePointer leads back from wrapper to native.
 * RaisedBy runs a callable and hands back the class and text of the managed exception. Several
 * tests add listeners to static managed events or change screen requests, and these undo their
 * changes at the end because that state is shared by the whole process.
 */
#include "Managed/CorvaEngine/CorvaException.h"
#include "Managed/CorvaEngine/Font.h"
#include "Managed/CorvaEngine/GUIElement.h"
#include "Managed/CorvaEngine/Gizmos.h"
#include "Managed/CorvaEngine/ImageConversion.h"
#include "Managed/CorvaEngine/LayerMask.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Screen.h"
#include "Managed/CorvaEngine/Shader.h"
#include "Managed/CorvaEngine/Sprite.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Managed/CorvaEngine/TrackedReference.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/SpriteAtlas.h"
#include "Runtime/Graphics/SpriteAtlasManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "tests/Runtime/Graphics/Image/ImageFileWriters.h"
#include "tests/Runtime/Mono/Bindings/RenderingApiTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Vector3;

// Adds texture helpers to the rendering fixture. Tests work with the managed wrapper and use
// Native when they need to look at the engine object behind it.
class AssetWrapperApiTest : public RenderingApiTest
{
protected:
    // Sets a texture size limit well above what the tests ask NewTexture for, the largest being 76
    // by 76.
    AssetWrapperApiTest() { GetGraphicsCaps().maxTextureSize = 4096; }

    // A script's "new Texture2D(width, height)".
    CorvaEngine::Texture2D* NewTexture(int32_t width, int32_t height)
    {
        // New allocates just the managed object. Construct plays the part of the script
        // constructor and attaches the native texture.
        auto* made = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
        made->Construct(width, height);
        // A wrapper without a native object has nothing to track, so null is skipped.
        if (Object* native = GetCachedNativePointer(made))
            Track(native);
        return made;
    }
    // The wrapper must have a live native texture: the cached pointer is dereferenced without a
    // check, so this must not be used after a refused Construct.
    static ::Texture2D& Native(CorvaEngine::Texture2D* wrapper)
    {
        return *static_cast<::Texture2D*>(GetCachedNativePointer(wrapper));
    }
    static System::String* Name(const char* text) { return Text(text); }
};

// The atlas requests a listener heard: the tag and the answering callback.
std::vector<std::pair<std::string, CorvaEngine::U2D::AtlasCallback*>>& AtlasRequests()
{
    // The list lives as long as the process, so a test that counts requests has to clear it first.
    static std::vector<std::pair<std::string, CorvaEngine::U2D::AtlasCallback*>> s_Requests;
    return s_Requests;
}

// Has the signature of the request delegate, whose first parameter is the target object. It keeps
// the answering callback instead of invoking it, so the test decides when the atlas is supplied.
void Listen(System::Object*, System::String* tag, CorvaEngine::U2D::AtlasCallback* answer)
{
    AtlasRequests().emplace_back(System::String::ToUtf8(tag), answer);
}

// --- Shaders and materials -----------------------------------------------------------

TEST_F(AssetWrapperApiTest, ShadersAreFoundByNameAndPropertyNamesKeepTheirIDs)
{
    ScriptMapper* mapper = Track(NewTestObject<ScriptMapper>());
    // Shader::Find is static and looks shaders up through this manager slot, so the mapper has to
    // be installed first.
    SetGameManager(kManagerScriptMapper, mapper);
    Shader& glow = NewShader("Game/Glow");
    mapper->AddShader(glow, core::string("Game/Glow"));
    // Pointers are compared: the lookup must return the wrapper the shader already has, not a
    // second one.
    EXPECT_EQ(Wrap<CorvaEngine::Shader>(&glow), CorvaEngine::Shader::Find(Name("Game/Glow")));
    EXPECT_EQ(nullptr, CorvaEngine::Shader::Find(Name("Game/Missing")));
    SetGameManager(kManagerScriptMapper, nullptr);

    const int32_t id = CorvaEngine::Shader::PropertyToID(Name("_Glow"));
    EXPECT_EQ(id, CorvaEngine::Shader::PropertyToID(Name("_Glow")));
    // "_Glow2" begins with "_Glow", so a lookup that compared just the shorter length would give
    // both names the same ID.
    EXPECT_NE(id, CorvaEngine::Shader::PropertyToID(Name("_Glow2")));
}

TEST_F(AssetWrapperApiTest, MaterialsAreMadeFromShadersAndCopiedFromMaterials)
{
    Shader& shader = NewShader("Game/Glow");
    auto* made = static_cast<CorvaEngine::Material*>(CorvaEngine::Material::StaticClass()->New());
    // The argument type selects the overload: a shader wrapper makes a new material, while a
    // material wrapper, further down, makes a copy.
    made->Construct(Wrap<CorvaEngine::Shader>(&shader));
    Material* material = static_cast<Material*>(GetCachedNativePointer(made));
    ASSERT_NE(nullptr, material);
    Track(material);
    // The link must hold in both directions, so that engine code asking for the wrapper gets the
    // object the script created.
    EXPECT_EQ(made, GetOrCreateScriptingWrapper(material));
    EXPECT_EQ(shader.GetInstanceID(), material->GetShaderInstanceID());
    // Set on the native side and read through the wrapper, which shows that the wrapper holds no
    // value of its own.
    material->SetCustomRenderQueue(3100);
    EXPECT_EQ(3100, made->get_renderQueue());

    material->SetName("Ember");
    auto* copied = static_cast<CorvaEngine::Material*>(CorvaEngine::Material::StaticClass()->New());
    copied->Construct(made);
    Material* copy = static_cast<Material*>(GetCachedNativePointer(copied));
    ASSERT_NE(nullptr, copy);
    Track(copy);
    // The copy must be a separate native object that takes over the name and the shader of its
    // source.
    EXPECT_NE(material, copy);
    EXPECT_STREQ("Ember", copy->GetName());
    EXPECT_EQ(shader.GetInstanceID(), copy->GetShaderInstanceID());

    Shader& other = NewShader("Game/Other");
    // Changes the shader after construction, this time through the property setter; the native
    // copy must now report the new shader's ID.
    copied->set_shader(Wrap<CorvaEngine::Shader>(&other));
    EXPECT_EQ(other.GetInstanceID(), copy->GetShaderInstanceID());
}

TEST_F(AssetWrapperApiTest, NamedAndNumberedPropertySettersHaveTheSameEffect)
{
    // Two separate materials, so that a value written through one overload cannot hide a failure
    // of the other.
    Material& byName = NewMaterial("by name");
    Material& byID = NewMaterial("by ID");
    auto* named = Wrap<CorvaEngine::Material>(&byName);
    auto* numbered = Wrap<CorvaEngine::Material>(&byID);
    const int32_t strength = CorvaEngine::Shader::PropertyToID(Name("_Strength"));
    const int32_t tint = CorvaEngine::Shader::PropertyToID(Name("_Tint"));
    FastPropertyName strengthName;
    // The integer a script receives from PropertyToID is used directly as the native property
    // index, so the native getters can be asked about the same property.
    strengthName.index = strength;

    named->SetFloat(Name("_Strength"), 0.75f);
    numbered->SetFloat(strength, 0.75f);
    EXPECT_EQ(0.75f, byName.GetFloat(strengthName));
    EXPECT_EQ(byName.GetFloat(strengthName), byID.GetFloat(strengthName));

    const Color blue(0, 0, 1, 1);
    named->SetColor(Name("_Tint"), blue);
    numbered->SetColor(tint, blue);
    // The reads are crossed: what was set by name is read by ID, and what was set by ID is read by
    // name.
    EXPECT_EQ(blue, named->GetColor(tint));
    EXPECT_EQ(blue, numbered->GetColor(Name("_Tint")));
    // A colour the material lacks reads as zeros, not as what the stack held.
    EXPECT_EQ(Color(0, 0, 0, 0), named->GetColor(Name("_NoSuchColor")));

    // The main colour and texture go by their conventional names.
    named->set_color(Color(1, 0, 0, 1));
    EXPECT_EQ(Color(1, 0, 0, 1), named->GetColor(Name("_Color")));
    ::Texture2D* texture = static_cast<::Texture2D*>(
        CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    Track(texture);
    FastPropertyName mainTex;
    mainTex.index = CorvaEngine::Shader::PropertyToID(Name("_MainTex"));
    // Gives both materials a default "_MainTex" entry, so the setters below have an existing slot
    // to fill.
    byName.GetSavedProperties().m_TexEnvs[mainTex] = CorvaTexEnv();
    byID.GetSavedProperties().m_TexEnvs[mainTex] = CorvaTexEnv();
    // One material is set through the main texture property and the other by name; both must end
    // up in the same native slot.
    named->set_mainTexture(Wrap<CorvaEngine::Texture>(texture));
    numbered->SetTexture(Name("_MainTex"), Wrap<CorvaEngine::Texture>(texture));
    EXPECT_EQ(texture, byName.GetTexture(mainTex));
    EXPECT_EQ(texture, byID.GetTexture(mainTex));
}

TEST_F(AssetWrapperApiTest, MembersOfADestroyedMaterialRaise)
{
    Material* gone =
        static_cast<Material*>(CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
    // The wrapper has to be obtained while the native material is alive. It outlives the native
    // object, which is the state a script is left in when it holds a destroyed material.
    auto* material = Wrap<CorvaEngine::Material>(gone);
    DestroySingleObject(gone);
    // Each entry pairs a label with a call. The lambdas capture by reference, which is fine
    // because they run within this test.
    const std::pair<const char*, std::function<void()>> members[] = {
        {"SetFloat by name", [&] { material->SetFloat(Name("_A"), 1.0f); }},
        {"SetColor", [&] { material->SetColor(1, Color(1, 1, 1, 1)); }},
        {"color", [&] { material->set_color(Color(1, 1, 1, 1)); }},
        {"GetColor by name", [&] { material->GetColor(Name("_A")); }},
        {"mainTexture", [&] { material->set_mainTexture(nullptr); }},
        {"renderQueue", [&] { material->get_renderQueue(); }},
        {"shader", [&] { material->set_shader(nullptr); }},
    };
    for (const auto& [name, member] : members)
    {
        // Adds the label to a failure message, since the expectation is the same line for each
        // member.
        SCOPED_TRACE(name);
        EXPECT_EQ(System::NullReferenceException::StaticClass(), RaisedBy(member).klass);
    }
}

// --- Textures ------------------------------------------------------------------------

TEST_F(AssetWrapperApiTest, ANewTextureIsRgba32WithMipmapsAndReadsItsSize)
{
    CorvaEngine::Texture2D* texture = NewTexture(76, 76);
    ASSERT_NE(nullptr, GetCachedNativePointer(texture));
    EXPECT_EQ(kTexFormatRGBA32, Native(texture).GetTextureFormat());
    // A full chain for 76 would have seven levels (76, 38, 19, 9, 4, 2, 1). The test asks just for
    // more than one, which is enough to show that mipmaps were requested.
    EXPECT_GT(Native(texture).GetMipmapCount(), 1);
    EXPECT_EQ(76, texture->get_width());
    EXPECT_EQ(76, texture->get_height());
    // Two different modes are set in turn, so a setter without effect fails at least one of the
    // checks whatever the default is.
    texture->set_filterMode(CorvaEngine::FilterMode::Point);
    EXPECT_EQ(int32_t(CorvaEngine::FilterMode::Point), Native(texture).GetSettings().m_FilterMode);
    texture->set_filterMode(CorvaEngine::FilterMode::Trilinear);
    EXPECT_EQ(int32_t(CorvaEngine::FilterMode::Trilinear), Native(texture).GetSettings().m_FilterMode);
}

TEST_F(AssetWrapperApiTest, RefusedTexturesAndUnreadableAppliesRaiseTheirTexts)
{
    // Built by hand and not with NewTexture, because just the Construct call should run inside
    // RaisedBy.
    auto* refused = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
    const Raised created = RaisedBy([&] { refused->Construct(-4, 4); });
    EXPECT_EQ(CorvaEngine::CorvaException::StaticClass(), created.klass);
    EXPECT_EQ("Failed to create texture because of invalid parameters.", created.message);
    // After the failure the managed object still exists but has no native texture attached.
    EXPECT_EQ(nullptr, GetCachedNativePointer(refused));

    CorvaEngine::Texture2D* texture = NewTexture(4, 4);
    Native(texture).SetName("Crate");
    // The second argument gives up the readable copy of the pixels, so this call succeeds and the
    // next Apply is refused.
    texture->Apply(true, true);
    const Raised applied = RaisedBy([&] { texture->Apply(); });
    EXPECT_EQ(CorvaEngine::CorvaException::StaticClass(), applied.klass);
    // The message quotes the native object's name, which is why the texture was named first.
    EXPECT_EQ("Texture 'Crate' is not readable, the texture memory can not be accessed from scripts. You can make the "
              "texture readable in the Texture Import Settings.",
              applied.message);
}

TEST_F(AssetWrapperApiTest, RenderTexturesAnswerTheirOwnSize)
{
    RenderTexture* native = static_cast<RenderTexture*>(
        CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    Track(native);
    // Width and height differ, so getters that were swapped would be noticed.
    native->SetWidth(320);
    native->SetHeight(200);
    CorvaEngine::Texture* texture = Wrap<CorvaEngine::Texture>(native);
    // Wrap was asked for the base type, yet the object has the derived class. The size checks
    // below depend on that, since the derived class supplies the answer.
    ASSERT_EQ(CorvaEngine::RenderTexture::StaticClass(), texture->GetClass());
    // Through the base class: the override answers.
    EXPECT_EQ(320, texture->get_width());
    EXPECT_EQ(200, texture->get_height());

    // The wrapper stays behind without its native object, and both size getters must then raise
    // instead of returning a stale size.
    DestroySingleObject(native);
    EXPECT_EQ(System::NullReferenceException::StaticClass(), RaisedBy([&] { texture->get_width(); }).klass);
    EXPECT_EQ(System::NullReferenceException::StaticClass(), RaisedBy([&] { texture->get_height(); }).klass);
}

// --- Sprites -------------------------------------------------------------------------

TEST_F(AssetWrapperApiTest, SpritesAndTheirRenderer)
{
    // The last argument is the number of pixels per unit: 64 by 32 pixels at 32 per unit is 2 by 1
    // units, so the extents, being half the size, are 1 and 0.5. The pivot in the middle puts the
    // centre of the bounds at zero.
    Sprite& wide = NewSprite(Rectf(3, 5, 64, 32), Vector2f(0.5f, 0.5f), 32.0f);
    auto* sprite = Wrap<CorvaEngine::Sprite>(&wide);
    const CorvaEngine::Bounds bounds = sprite->get_bounds();
    EXPECT_EQ(Vector3(0, 0, 0), bounds.get_center());
    EXPECT_FLOAT_EQ(1.0f, bounds.get_extents().x);
    EXPECT_FLOAT_EQ(0.5f, bounds.get_extents().y);
    // The rectangle stays in pixels and keeps its offset of 3 and 5, unlike the bounds, which are
    // in units around the pivot.
    const CorvaEngine::Rect rect = sprite->get_rect();
    EXPECT_EQ(3.0f, rect.x);
    EXPECT_EQ(5.0f, rect.y);
    EXPECT_EQ(64.0f, rect.width);
    EXPECT_EQ(32.0f, rect.height);

    SpriteRenderer& native = NewSpriteRenderer();
    auto* renderer = Wrap<CorvaEngine::SpriteRenderer>(&native);
    // A renderer that has no sprite reads as null and does not raise.
    EXPECT_EQ(nullptr, renderer->get_sprite());
    renderer->set_sprite(sprite);
    EXPECT_EQ(sprite, renderer->get_sprite());
    EXPECT_EQ(&wide, native.GetSprite());
    // These fractions are exact in binary floating point, so the colours can be compared for
    // equality.
    renderer->set_color(Color(0.25f, 0.5f, 0.75f, 0.5f));
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 0.5f), native.GetColor());
    EXPECT_EQ(Color(0.25f, 0.5f, 0.75f, 0.5f), renderer->get_color());
    // It is a renderer too.
    renderer->set_sortingOrder(3);
    EXPECT_EQ(3, native.GetSortingOrder());

    // Destroying the game object destroys its renderer component as well, which leaves the
    // renderer's wrapper without a native object. The sprite is a separate object and stays valid
    // as an argument.
    DestroyObjectChecked(&native.GetGameObject());
    EXPECT_EQ(System::NullReferenceException::StaticClass(), RaisedBy([&] { renderer->get_color(); }).klass);
    EXPECT_EQ(System::NullReferenceException::StaticClass(), RaisedBy([&] { renderer->set_sprite(sprite); }).klass);
}

TEST_F(AssetWrapperApiTest, AtlasRequestsReachOnlyAListener)
{
    using CorvaEngine::U2D::SpriteAtlasManager;
    // The event is static, so a listener left behind by another test would spoil the checks for
    // the case with no listener.
    ASSERT_EQ(nullptr, SpriteAtlasManager::s_AtlasRequested);
    AtlasRequests().clear();
    EXPECT_FALSE(SpriteAtlasManager::RequestAtlas(Name("props")));
    EXPECT_EQ(nullptr, SpriteAtlasManager::s_RegisterCallback) << "no callback made for nobody";
    // The same request coming from the engine side, which reports the missing listener through a
    // result code instead of false.
    EXPECT_EQ(kSpriteAtlasRequestNotListened, InvokeManagedRequestAtlas("props"));
    EXPECT_TRUE(AtlasRequests().empty());

    auto* listener = CorvaEngine::U2D::RequestAtlasCallback::New(nullptr, &Listen);
    SpriteAtlasManager::add_atlasRequested(listener);
    // One request is made from the managed side and one from the engine side. Both must reach the
    // same listener, in that order.
    EXPECT_TRUE(SpriteAtlasManager::RequestAtlas(Name("props")));
    EXPECT_EQ(kSpriteAtlasRequestAnswered, InvokeManagedRequestAtlas("trees"));
    ASSERT_EQ(2u, AtlasRequests().size());
    EXPECT_EQ("props", AtlasRequests()[0].first);
    EXPECT_EQ("trees", AtlasRequests()[1].first);
    ASSERT_NE(nullptr, AtlasRequests()[0].second);
    EXPECT_EQ(AtlasRequests()[0].second, AtlasRequests()[1].second) << "made once, then kept";

    // The answer registers the atlas with the engine.
    SpriteAtlas* atlas = static_cast<SpriteAtlas*>(
        CreateObjectFromType(&TypeRecords::SpriteAtlas, 0, kMemBaseObject, kCreateObjectDefault));
    Track(atlas);
    // The tag is what connects the atlas to the request for "props"; registration is counted under
    // it.
    atlas->SetTag(core::string("props"));
    // Taken before answering, so atlases already registered under this tag do not matter.
    const size_t before = GetSpriteAtlasManager().GetRegisteredCount(core::string("props"));
    AtlasRequests()[0].second->Invoke(Wrap<CorvaEngine::U2D::SpriteAtlas>(atlas));
    EXPECT_EQ(before + 1, GetSpriteAtlasManager().GetRegisteredCount(core::string("props")));

    // Removing the last listener must return the event to null, after which requests are refused
    // again. It also keeps the listener out of other tests.
    SpriteAtlasManager::remove_atlasRequested(listener);
    EXPECT_EQ(nullptr, SpriteAtlasManager::s_AtlasRequested);
    EXPECT_FALSE(SpriteAtlasManager::RequestAtlas(Name("props")));
}

// --- Tracked references --------------------------------------------------------------

TEST_F(AssetWrapperApiTest, TrackedReferencesCompareByAddress)
{
    // Creates a reference and writes the address straight into its field, so the tests can use any
    // pointer, including null.
    auto reference = [](void* address)
    {
        auto* made = static_cast<CorvaEngine::TrackedReference*>(CorvaEngine::TrackedReference::StaticClass()->New());
        made->m_Ptr.value = address;
        return made;
    };
    // Needed just for two distinct addresses; the values are not read.
    int a = 0;
    int b = 0;
    CorvaEngine::TrackedReference* first = reference(&a);
    CorvaEngine::TrackedReference* same = reference(&a);
    CorvaEngine::TrackedReference* other = reference(&b);
    CorvaEngine::TrackedReference* empty = reference(nullptr);
    struct Case
    {
        const char* name;
        CorvaEngine::TrackedReference* x;
        CorvaEngine::TrackedReference* y;
        // A reference that holds a null address counts as equal to a null reference, in either
        // order. A live one equals neither, so the outcome depends on the address and not on
        // whether the managed object exists.
        bool equal;
    };
    const Case cases[] = {
        {"same address", first, same, true},      {"other address", first, other, false},
        {"both null", nullptr, nullptr, true},    {"null and live", nullptr, first, false},
        {"null and empty", nullptr, empty, true}, {"empty and null", empty, nullptr, true},
        {"empty and live", empty, first, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.equal, CorvaEngine::TrackedReference::op_Equality(c.x, c.y));
        // The inequality operator must be the exact opposite in each case, the null ones included.
        EXPECT_EQ(!c.equal, CorvaEngine::TrackedReference::op_Inequality(c.x, c.y));
    }
    EXPECT_TRUE(first->Equals(same));
    EXPECT_FALSE(first->Equals(other));
    EXPECT_FALSE(first->Equals(System::String::New("text"))) << "another class compares as null";
    // The argument counts as null because of its class, and an empty reference equals null, so the
    // answer here is true.
    EXPECT_TRUE(empty->Equals(System::String::New("text")));
    EXPECT_TRUE(empty->Equals(nullptr));
    EXPECT_EQ(first->GetHashCode(), same->GetHashCode());
    // The hash is the address cut to its low 32 bits: 0x7FFC12345678 would give 0x12345678. Two
    // different addresses can therefore share a hash.
    EXPECT_EQ(int32_t(reinterpret_cast<intptr_t>(&a)), first->GetHashCode());
    EXPECT_EQ(0, empty->GetHashCode());
}

// --- Screen, gizmos, layers ----------------------------------------------------------

TEST_F(AssetWrapperApiTest, ScreenMembersAndTheResolutionRecord)
{
    // Discards geometry reported by earlier tests, so the size checked below comes from the next
    // line.
    ResetScreenState();
    ReportScreenGeometry(640, 1136, kPortrait);
    const CorvaEngine::Resolution current = CorvaEngine::Screen::get_currentResolution();
    EXPECT_EQ(640, current.get_width());
    EXPECT_EQ(1136, current.get_height());
    EXPECT_EQ(60, current.get_refreshRate());
    EXPECT_EQ("640 x 1136 @ 60Hz", System::String::ToUtf8(current.ToString()));
    EXPECT_EQ(640, CorvaEngine::Screen::get_width());
    EXPECT_EQ(1136, CorvaEngine::Screen::get_height());
    EXPECT_EQ(CorvaEngine::ScreenOrientation::Portrait, CorvaEngine::Screen::get_orientation());
    EXPECT_EQ(0.0f, CorvaEngine::Screen::get_dpi());
    Nakri::Array<CorvaEngine::Resolution>* modes = CorvaEngine::Screen::get_resolutions();
    ASSERT_NE(nullptr, modes);
    // The array must have the managed class for an array of Resolution, since a script receives it
    // as that type.
    EXPECT_EQ(Nakri::Array<CorvaEngine::Resolution>::StaticClass(), modes->GetClass());

    // Asking for the state the screen is in queues nothing.
    ScreenManager& screen = GetScreenManager();
    screen.m_RequestedFullScreen = -1;
    // The current state is read and not assumed, so the test works whether the screen starts in
    // full screen or not.
    const bool fullScreen = CorvaEngine::Screen::get_fullScreen();
    CorvaEngine::Screen::set_fullScreen(fullScreen);
    EXPECT_EQ(-1, screen.m_RequestedFullScreen);
    CorvaEngine::Screen::set_fullScreen(!fullScreen);
    // The request is stored as a number: leaving full screen queues 0 and entering it queues 1.
    EXPECT_EQ(fullScreen ? 0 : 1, screen.m_RequestedFullScreen);
    screen.m_RequestedFullScreen = -1;

    CorvaEngine::Screen::SetResolution(320, 480, false);
    EXPECT_EQ(320, screen.m_RequestedWidth);
    EXPECT_EQ(480, screen.m_RequestedHeight);
    // The overload without a refresh rate queues 0 for it, which differs from the -1 that stands
    // for no request.
    EXPECT_EQ(0, screen.m_RequestedRefreshRate);
    // Puts the pending fields back to -1, so this resolution is not carried over into other tests.
    screen.m_RequestedWidth = screen.m_RequestedHeight = screen.m_RequestedFullScreen = -1;
    screen.m_RequestedRefreshRate = -1;
    ResetScreenState();
}

TEST_F(AssetWrapperApiTest, GizmosDrawNothingAndReadWhite)
{
    // Red is set here and white is read at the end, so the setter must leave no trace.
    CorvaEngine::Gizmos::set_color(Color(1, 0, 0, 1));
    CorvaEngine::Gizmos::DrawLine(Vector3(0, 0, 0), Vector3(1, 1, 1));
    CorvaEngine::Gizmos::DrawWireSphere(Vector3(0, 0, 0), 2.0f);
    CorvaEngine::Gizmos::DrawSphere(Vector3(0, 0, 0), 2.0f);
    CorvaEngine::Gizmos::DrawWireCube(Vector3(0, 0, 0), Vector3(1, 1, 1));
    CorvaEngine::Gizmos::DrawCube(Vector3(0, 0, 0), Vector3(1, 1, 1));
    CorvaEngine::Gizmos::set_matrix(CorvaEngine::Matrix4x4::get_identity());
    EXPECT_EQ(Color(1, 1, 1, 1), CorvaEngine::Gizmos::get_color());
    // Drawing must stay silent: no graphics device call and no log entry.
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(AssetWrapperApiTest, LayerMasksConvertBothWaysUnchanged)
{
    // Covers no bits, the lowest bit, all bits but the sign, all bits, and the sign bit together
    // with the lowest. The negative values would expose a conversion that clamps or loses the top
    // bit.
    for (int32_t bits : {0, 1, 0x7FFFFFFF, -1, int32_t(0x80000001)})
    {
        SCOPED_TRACE(bits);
        EXPECT_EQ(bits, CorvaEngine::LayerMask::op_Implicit(bits).m_Mask);
        // The inner call turns the number into a mask and the outer one turns the mask back; the
        // argument type picks the overload.
        EXPECT_EQ(bits, CorvaEngine::LayerMask::op_Implicit(CorvaEngine::LayerMask::op_Implicit(bits)));
    }
    EXPECT_EQ(0, CorvaEngine::LayerMask::NameToLayer(Name("Default")));
    // An unknown name gives -1, because 0 is already the valid index of "Default".
    EXPECT_EQ(-1, CorvaEngine::LayerMask::NameToLayer(Name("No Such Layer")));
}

// --- GUI text and fonts --------------------------------------------------------------

TEST_F(AssetWrapperApiTest, GuiTextMaterialIsMadeOnceAndIsNullWithoutFontMat)
{
    GameObject* object = NewGameObject("label");
    // The text is a component, so it is added to a game object and does not stand alone.
    auto& native = *static_cast<TextRenderingPrivate::GUIText*>(
        AddComponent(*object, &TypeRecords::TextRenderingPrivate_GUIText, nullptr));
    auto* text = Wrap<CorvaEngine::GUIText>(&native);
    text->set_text(Name("Score"));
    EXPECT_EQ("Score", native.GetText());

    // The test player has no built-in resources: no "Font.mat".
    log.entries.clear();
    // With no material set, the getter falls back to the built-in one. When that is missing it
    // returns null and logs a single error naming the resource, and the entry carries the text's
    // instance ID.
    EXPECT_EQ(nullptr, text->get_material());
    ASSERT_EQ(1u, Errors().size());
    EXPECT_NE(std::string::npos, Errors()[0].find("\"Font.mat\"")) << Errors()[0];
    EXPECT_EQ(native.GetInstanceID(), log.entries.back().instanceID);

    native.SetMaterial(&NewMaterial("Label"));
    // Reading the property makes a copy of the assigned material for this text, marked by the
    // suffix on its name, so a script that changes it leaves the shared material alone.
    CorvaEngine::Material* first = text->get_material();
    ASSERT_NE(nullptr, first);
    // The copy was created by the getter and not by a fixture helper, so it is handed to Track
    // here.
    Track(GetCachedNativePointer(first));
    EXPECT_EQ("Label (Instance)", System::String::ToUtf8(first->get_name()));
    // The second read returns the same object; otherwise each access would add another copy.
    EXPECT_EQ(first, text->get_material());
}

// Records the order in which font listeners run. The listeners are static functions so that
// delegates can be made from them without a target, and they share one list that the test clears
// before each part.
struct FontCalls
{
    std::vector<std::string> order;
    static FontCalls& Get()
    {
        static FontCalls s_Calls;
        return s_Calls;
    }
    static void Static(System::Object*, CorvaEngine::Font* font)
    {
        // Notes whether a font was passed, so the null case can be told apart in the recorded
        // order.
        Get().order.push_back(font != nullptr ? "static" : "static null");
    }
    static void StaticSecond(System::Object*, CorvaEngine::Font*) { Get().order.push_back("static second"); }
    static void Own(System::Object*) { Get().order.push_back("own"); }
    static void OwnSecond(System::Object*) { Get().order.push_back("own second"); }
};

TEST_F(AssetWrapperApiTest, FontRebuildsCallTheStaticListenersThenTheFontsOwn)
{
    using CorvaEngine::Font;
    auto* font = Wrap<Font>(Track(NewTestObject<TextRendering::Font>()));
    FontCalls::Get().order.clear();
    // With neither static listeners nor callbacks on the font, the call does nothing and does not
    // raise.
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_TRUE(FontCalls::Get().order.empty());

    auto* first = Font::TextureRebuiltCallback::New(nullptr, &FontCalls::Static);
    auto* second = Font::TextureRebuiltCallback::New(nullptr, &FontCalls::StaticSecond);
    Font::add_textureRebuilt(first);
    Font::add_textureRebuilt(second);
    // Combine joins two callbacks into one delegate that calls them in order. It returns the base
    // delegate type, hence the cast.
    font->m_FontRebuiltCallback = static_cast<Font::FontRebuiltCallback*>(
        System::MulticastDelegate::Combine(Font::FontRebuiltCallback::New(nullptr, &FontCalls::Own),
                                           Font::FontRebuiltCallback::New(nullptr, &FontCalls::OwnSecond)));
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ((std::vector<std::string>{"static", "static second", "own", "own second"}), FontCalls::Get().order);

    // A null font: the static listeners hear of it, then it raises.
    FontCalls::Get().order.clear();
    // The exception comes when the font's own callback is looked up. The static listeners have
    // already run by then, and the own ones are not reached.
    EXPECT_EQ(System::NullReferenceException::StaticClass(),
              RaisedBy([] { Font::InvokeTextureRebuilt_Internal(nullptr); }).klass);
    EXPECT_EQ((std::vector<std::string>{"static null", "static second"}), FontCalls::Get().order);
    // The event is static, so both listeners are removed; the check for null shows that none
    // remains for other tests.
    Font::remove_textureRebuilt(second);
    Font::remove_textureRebuilt(first);
    EXPECT_EQ(nullptr, Font::s_TextureRebuilt);
}

// --- Image loading -------------------------------------------------------------------

TEST_F(AssetWrapperApiTest, LoadImageDecodesPngAndJpegAndResizesTheTexture)
{
    PngFile png;
    png.width = 2;
    png.height = 3;
    // Three bytes for each pixel: 2 by 3 pixels make 18 bytes, and the 16 by 8 JPEG below makes
    // 384.
    png.rows = std::vector<uint8_t>(2 * 3 * 3, 40);
    JpegFile jpeg;
    jpeg.width = 16;
    jpeg.height = 8;
    jpeg.pixels = std::vector<uint8_t>(16 * 8 * 3, 200);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool markNonReadable;
        // Selects the overload. In the rows with two arguments, markNonReadable is not passed and
        // just states the expected default, a texture that stays readable.
        bool twoArguments;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {"PNG, two arguments", EncodePng(png), false, true, 2, 3},
        {"PNG, not readable", EncodePng(png), true, false, 2, 3},
        {"JPEG, two arguments", EncodeJpeg(jpeg), false, true, 16, 8},
        {"JPEG, readable", EncodeJpeg(jpeg), false, false, 16, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts at 4 by 4, a size that none of the cases expects, so matching dimensions prove
        // that loading resized the texture.
        CorvaEngine::Texture2D* texture = NewTexture(4, 4);
        auto* bytes =
            Nakri::Array<uint8_t>::NewCopying(int32_t(c.bytes.size()), c.bytes.data(), int32_t(c.bytes.size()));
        const bool loaded = c.twoArguments ? CorvaEngine::ImageConversion::LoadImage(texture, bytes)
                                           : CorvaEngine::ImageConversion::LoadImage(texture, bytes, c.markNonReadable);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(c.width, texture->get_width());
        EXPECT_EQ(c.height, texture->get_height());
        // Marking the texture non-readable must not stop the load; it just removes script access
        // to the pixels afterwards.
        EXPECT_EQ(!c.markNonReadable, Native(texture).GetIsReadable());
    }

    // What the decoder could not read is reported with its reason.
    std::vector<uint8_t> truncated = EncodePng(png);
    // The first half still begins with the PNG signature, so the data is recognised as PNG and
    // fails while being decoded.
    truncated.resize(truncated.size() / 2);
    CorvaEngine::Texture2D* texture = NewTexture(4, 4);
    // Cleared so that the count below covers just the failed load.
    log.entries.clear();
    CorvaEngine::ImageConversion::LoadImage(
        texture,
        Nakri::Array<uint8_t>::NewCopying(int32_t(truncated.size()), truncated.data(), int32_t(truncated.size())));
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_NE(std::string::npos, log.entries[0].message.find("PNG data could not be decoded"))
        << log.entries[0].message;
    // The entry carries the texture's instance ID, which ties the error to the object that was
    // being loaded.
    EXPECT_EQ(Native(texture).GetInstanceID(), log.entries[0].instanceID);
}
} // namespace
} // namespace BindingTests
