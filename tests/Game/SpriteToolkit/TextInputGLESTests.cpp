// Text fields drawn headless on the OpenGL ES device on Mesa, with glyphs of
// the small PNG atlas at native scale (16 pixels a unit on the 64 x 64
// target): a focused password field masking with "!", and a focused field
// whose text is trimmed from the front to its length with the caret (a
// sprite of one white texel column) after it.

#include "Classes/Corva/KeyboardDelegate.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Game/SpriteToolkit/UI/PixUITextInput.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Game/SpriteToolkit/ToolkitGLESSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace SpriteToolkitTests
{
namespace
{
using glestest::Image;
using glestest::Pixel;
using PixToolkit::PixUITextInput;

// Glyph sizes are divided by this and the camera is given the same number, so one atlas texel
// covers one screen pixel. The two must change together.
constexpr float kFieldPixelsPerUnit = 16.0f;
constexpr float kFieldAtlasSize = 32.0f;

// Fixture that builds a font, a caret sprite and complete text fields on top of the toolkit's
// rendering setup, and takes the keyboard and UI manager state down again after the test.
class TextInputGLESTest : public ToolkitGLESTest
{
protected:
    // The fields' keyboards go first, then the shared delegate and the manager. The base class
    // comes last because the steps before it still use objects made during the test.
    void TearDown() override
    {
        for (PixUITextInput* field : fields)
            Guarded(
                [&]
                {
                    // A field may hold no keyboard, so null is skipped.
                    if (field->keyboard != nullptr)
                        field->keyboard->Destroy();
                });
        KeyboardDelegate::Destroy();
        if (PixToolkit::PixUIManager* manager = PixToolkit::PixUIManager::get_InstanceIfExists())
            Guarded([&] { CorvaEngine::Object::DestroyImmediate(manager->get_gameObject()); });
        // The statics are cleared after the manager's object is destroyed, and also when there was
        // no manager, so the next test starts without leftovers.
        PixToolkit::PixUIManager::ResetStatics();
        ToolkitGLESTest::TearDown();
    }

    Texture2D& LoadAtlas()
    {
        std::ifstream file(std::string(TestDataFolder()) + "/sprites/toolkit-atlas-32x32.png", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as no bytes. EXPECT is used because ASSERT cannot
        // return from a function with a result.
        EXPECT_FALSE(bytes.empty());
        Texture2D& texture = m_Made.Make<Texture2D>();
        // Nearest filtering and clamping keep neighbouring texels from blending into a glyph's
        // edge, which would alter the compared pixels.
        texture.SetFilterMode(kTexFilterNearest);
        texture.SetWrapMode(kTexWrapClamp);
        EXPECT_TRUE(LoadImageIntoTexture(texture, bytes.data(), bytes.size(), 0, false));
        return texture;
    }
    CorvaEngine::Material* AtlasMaterial(Texture2D& atlas, const char* name)
    {
        ::Material* material = ::Material::CreateMaterial(*m_SpriteShader, 0);
        m_Made.Keep(material);
        material->SetName(name);
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        material->SetTexture(mainTexture, &atlas);
        return static_cast<CorvaEngine::Material*>(GetOrCreateScriptingWrapper(material));
    }
    static PixFontChar* AtlasGlyph(float x, float w, float h, float advance)
    {
        // Arguments are in atlas pixels. For 'I', with x 6 and width 5, the quad is 5 / 16 =
        // 0.3125 units wide and u runs from 6 / 32 to 11 / 32. The corners set below give the
        // glyph its own height, with v 0 at the bottom row.
        PixFontChar* glyph = Glyph(w / kFieldPixelsPerUnit, x / kFieldAtlasSize, advance / kFieldPixelsPerUnit);
        glyph->posTopLeft = Vector3(0.0f, h / kFieldPixelsPerUnit, 0.0f);
        glyph->uvTopLeft = Vector3(x / kFieldAtlasSize, h / kFieldAtlasSize, 0.0f);
        glyph->uvBottomRight = Vector3((x + w) / kFieldAtlasSize, 0.0f, 0.0f);
        return glyph;
    }
    // "H", "I" and "!" of the atlas's bottom row, 6 pixels apart.
    PixFontData* AtlasFont(CorvaEngine::Material* material)
    {
        auto* font = Script<PixFontData>(*MakeObject("Atlas font"));
        font->lineHeight = 8.0f / kFieldPixelsPerUnit;
        font->characters = Nakri::Array<PixFontChar*>::New(128);
        // Every code first gets an empty glyph with a 6 pixel advance, so any character below 128
        // finds an entry. The loop after this replaces the three that have pixels, so the order
        // matters.
        for (int32_t c = 0; c < 128; ++c)
            font->characters->GetData()[c] = AtlasGlyph(0.0f, 0.0f, 0.0f, 6.0f);
        const char glyphs[] = "HI!";
        // The index gives the atlas position: 'H' at 0, 'I' at 6 and '!' at 12. The string's
        // closing zero ends the loop.
        for (int32_t i = 0; glyphs[i] != 0; ++i)
            font->characters->GetData()[int32_t(glyphs[i])] = AtlasGlyph(6.0f * float(i), 5.0f, 7.0f, 6.0f);
        font->material = material;
        return font;
    }
    // The H's left stem, one texel by seven, as the caret.
    GameObject* Caret(PixSpriteCollectionData* collection)
    {
        // Sprite 0 is the only definition the test puts in the collection.
        PixSprite* sprite = NewSprite(collection, 0, "Caret");
        return NativeOf(sprite);
    }
    static GameObject* NativeOf(CorvaEngine::Component* component)
    {
        return &static_cast<Corva::Component*>(GetCachedNativePointer(component))->GetGameObject();
    }
    PixUITextInput* NewField(PixFontData* font, PixSpriteCollectionData* caretCollection, float y, bool password)
    {
        GameObject* button = MakeObject("Button");
        PixTextMesh* label = NewTextMesh(font, "", "Label", 16);
        PixTextMesh* hint = NewTextMesh(font, "", "Hint", 16);
        label->data->anchor = 0;
        label->get_transform()->set_position(Vector3(-1.75f, y, 0.0f));
        GameObject* caret = Caret(caretCollection);
        caret->GetTransformPtr()->SetPosition(Vector3f(0.0f, y, 0.0f));
        // The holder starts inactive and is activated only after the button, labels, cursor and
        // lengths are set, so the field never becomes active half wired.
        GameObject* holder = MakeObject("Field", false);
        auto* field = Script<PixUITextInput>(*holder);
        field->selectionButton = Script<PixToolkit::PixUIItem>(*button);
        field->inputLabel = label;
        field->emptyDisplayLabel = hint;
        field->cursor = Managed(caret);
        field->isPasswordField = password;
        // Both fields get the mask character, but it shows only where the password flag is set.
        field->passwordChar = Text("!");
        // Two units are 32 pixels at 16 pixels a unit, the width the trimmed text has to fit.
        field->fieldLength = 2.0f;
        holder->SetActive(true);
        fields.push_back(field);
        return field;
    }

    // The fields made by NewField, kept so that TearDown can destroy their keyboards.
    std::vector<PixUITextInput*> fields;
};

// Checks the label strings first, then compares the rendered image, so a masking or trimming
// mistake shows up as text and not just as differing pixels.
TEST_F(TextInputGLESTest, AFocusedPasswordFieldAndATrimmedFieldWithItsCaret)
{
    Texture2D& atlas = LoadAtlas();
    CorvaEngine::Material* material = AtlasMaterial(atlas, "Atlas");
    PixFontData* font = AtlasFont(material);
    PixSpriteDefinition* stem = QuadDefinition("stem", 1.0f / kFieldPixelsPerUnit, 7.0f / kFieldPixelsPerUnit, 0.0f,
                                               -3.5f / kFieldPixelsPerUnit);
    // The caret samples only the H's left stem: u from 0 to 1 / 32 and v from 0 to 7 / 32, listed
    // from the lower left corner to the upper right.
    stem->vertexUvs = ArrayOf<Vector2>({{0.0f, 0.0f},
                                        {1.0f / kFieldAtlasSize, 0.0f},
                                        {0.0f, 7.0f / kFieldAtlasSize},
                                        {1.0f / kFieldAtlasSize, 7.0f / kFieldAtlasSize}});
    stem->unitsPerTexel = Vector2(1.0f / kFieldPixelsPerUnit, 1.0f / kFieldPixelsPerUnit);
    PixSpriteCollectionData* collection = NewCollection({stem});
    // The collection's slot and the definition are both pointed at the atlas material, so the
    // caret draws from the same texture as the glyphs.
    collection->materials->GetData()[0] = material;
    stem->material = material;

    PixUITextInput* secret = NewField(font, collection, 1.5f, true);
    PixUITextInput* trimmed = NewField(font, collection, 0.0f, false);
    Guarded(
        [&]
        {
            secret->SetFocus(true);
            secret->set_Text(Text("HIH"));
            trimmed->SetFocus(true);
            trimmed->set_Text(Text("HIHIHI!"));
        });
    EXPECT_EQ(System::String::ToUtf8(secret->inputLabel->get_text()), "!!!");
    // Six characters would need 5 * 6 + 5 = 35 pixels, so two are dropped from the front; the last
    // glyph counts its width of 5, not its advance of 6.
    EXPECT_EQ(System::String::ToUtf8(trimmed->inputLabel->get_text()), "HIHI!") << "29 pixels fit in 32";

    PixCamera* camera = NewToolkitCamera("Camera",
                                         [](PixCamera* c)
                                         {
                                             c->nativeResolutionWidth = kSurfaceSize;
                                             c->nativeResolutionHeight = kSurfaceSize;
                                             c->cameraSettings->orthographicPixelsPerMeter = kFieldPixelsPerUnit;
                                         });
    ::Camera& engineCamera = Native(camera);
    // Text and caret lie at z 0, so the camera is moved ten units away from them.
    engineCamera.GetGameObject().GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    engineCamera.SetClearFlags(::Camera::kClearSolidColor);
    engineCamera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f));

    m_Device->BeginFrame();
    m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
    engineCamera.StandaloneRender(0, nullptr, core::string(), ::Camera::DefaultPerformRenderFunction::Instance());
    // Pixels are read after the camera has rendered and before anything else draws to the surface.
    const Image image = glestest::ReadSurfacePixels();
    // Comparing with an empty list prints the logged messages when the check fails.
    EXPECT_EQ(std::vector<std::string>(), Errors());
    ExpectReferenceImage(image, "toolkit-text-fields-64x64.png", "CORVA_WRITE_TOOLKIT_REFERENCE", "TextFields");
}
} // namespace
} // namespace SpriteToolkitTests
