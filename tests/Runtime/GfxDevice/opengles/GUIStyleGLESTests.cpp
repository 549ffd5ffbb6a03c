// GUI styles drawn headless on the OpenGL ES device on Mesa through the clip
// shaders as the data builder writes them: a button with a nine-slice
// background and its label against a reference image, and a label whose
// text runs past the clip rectangle.

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "tests/Runtime/Text/FontTestSupport.h"
#include "tests/TestSupport/WrittenBuiltinShaders.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/GUISkinWriter.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
// Opaque black, which reads back as Pixel{0, 0, 0, 255} wherever nothing was drawn.
const ColorRGBAf kBackground(0.0f, 0.0f, 0.0f, 1.0f);

// Brings up what a GUI draw needs on top of the Mesa device: the object model, the shader runtime,
// the text module, fresh GUI states and the two clip shaders. A test makes its textures and
// styles, calls BeginRepaint, draws, and reads the pixels with ReadFrame. The objects belong to
// m_Objects, so a test holds plain references that end with TearDown.
class MesaGUIStyleTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        // A skip or a fatal failure in the base set-up does not end this function by itself, and
        // the steps below need the device.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The static runs this once per process, so the class hooks are not called again for each
        // test.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            ClassImplementation::Find(&TypeRecords::TextRendering_Font)->initializeHook();
            return true;
        }();
        (void)started;
        // From here on the set-up is repeated for each test, and TearDown undoes it with the
        // shader runtime last.
        StartShaderRuntimeForScene();
        TextRendering::CreateTextRenderingModule();
        ResetGUIStates();
        LoadClipShaders();
    }

    void TearDown() override
    {
        // Null when the base set-up got no device; the engine parts were not started then.
        if (m_Device != nullptr)
        {
            ResetGUIStates();
            // The cached text meshes go before the text module and before the fonts in m_Objects.
            TextRendering::TextMeshGenerator::ClearCache();
            TextRendering::DestroyTextRenderingModule();
            // The engine keeps them for the run; this device's run ends here.
            for (Object* kept : std::initializer_list<Object*>{GetGUITextureClipMaterial(),
                                                               GetGUITextureClipTextMaterial(), GetGUIClipTexture()})
                if (kept != nullptr)
                    DestroySingleObject(kept);
            // The mapper is one of m_Objects, so its manager entry is emptied first and does not
            // point at a destroyed object.
            SetGameManager(kManagerScriptMapper, nullptr);
            m_Objects.DestroyAll();
            StopShaderRuntimeForScene();
        }
        // The device goes last, after the textures and shaders that were made on it.
        MesaDeviceTest::TearDown();
    }

    template <class T> T& Make() { return m_Objects.Make<T>(); }

    // Both clip shaders as the data builder writes them, read back into the
    // script mapper.
    void LoadClipShaders()
    {
        std::vector<WrittenShader> shaders;
        std::string error;
        // A failure here returns from this function alone and SetUp goes on to its end, but the
        // fatal failure keeps the test body from running.
        ASSERT_TRUE(CopyWrittenBuiltinShaders(shaders, error)) << error;
        ScriptMapper& mapper = Make<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, &mapper);
        for (const WrittenShader& written : shaders)
        {
            // The data builder writes more shaders than the GUI needs here; the rest are passed
            // over.
            if (written.name != "Hidden/Internal-GUITextureClip" &&
                written.name != "Hidden/Internal-GUITextureClipText")
                continue;
            Shader& shader = Make<Shader>();
            ReadWrittenShader(written, shader);
            // Registered under its written name, including the "Hidden/" part.
            mapper.AddShader(shader, core::string(written.name.c_str()));
        }
    }

    TextRendering::Font& MakeFont()
    {
        TextRendering::Font& font = Make<TextRendering::Font>();
        font.SetName("Liberation");
        TextRendering::FontImpl& impl = font.GetImpl();
        // Marks the font as dynamic, so its glyphs come from the font bytes assigned below and not
        // from a ready-made character list.
        impl.m_ConvertCase = TextRendering::kDynamicFont;
        font.SetFontSize(16);
        const std::vector<uint8_t> bytes = ReadFontFile(kLiberationSansPath);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a reference.
        EXPECT_FALSE(bytes.empty()) << "fonts-liberation2 is installed";
        impl.m_FontData.assign(reinterpret_cast<const char*>(bytes.data()),
                               reinterpret_cast<const char*>(bytes.data() + bytes.size()));
        impl.m_FontNames.assign(1, core::string("Arial"));
        // The font gets a texture object of its own for the glyphs; no size is given to it here.
        Texture2D& texture = Make<Texture2D>();
        font.SetTexture(PPtr<Texture>(&texture));
        // Comes last, so that the size, the font bytes, the names and the texture are in place
        // when the font sets itself up.
        font.AfterLoad(0);
        return font;
    }

    // 12 x 12 texels: a 3-texel light grey frame around a blue inside.
    Texture2D& MakeFrameTexture()
    {
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(12, 12, kTexFormatRGBA32, 0, 1, -1, 0));
        uint8_t* pixels = texture.GetTextureData()->GetDataPtr();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
            {
                // Texels 0 to 2 and 9 to 11 on either axis belong to the frame, which leaves 3 to
                // 8, an inside of 6 x 6. The styles that use this texture set the same 3 as their
                // border.
                const bool frame = x < 3 || y < 3 || x >= 9 || y >= 9;
                const uint8_t texel[4] = {uint8_t(frame ? 200 : 30), uint8_t(frame ? 200 : 60),
                                          uint8_t(frame ? 200 : 190), 255};
                // Four bytes a texel and no padding between rows: x 5, y 2 starts at byte (2 * 12
                // + 5) * 4 = 116.
                std::memcpy(pixels + (y * 12 + x) * 4, texel, 4);
            }
        // Nearest filtering keeps grey and blue unmixed when the inside is stretched, so the tests
        // can compare exact pixel values.
        texture.SetFilterMode(kTexFilterNearest);
        texture.SetWrapMode(kTexWrapClamp);
        // Has to follow the pixel writes above, which until now have changed the texture's CPU
        // copy alone.
        texture.UpdateImageDataDontTouchMipmap();
        return texture;
    }

    // A repaint of GUI state 0 over the surface: GUI points are pixels with
    // y down, the clip the given rectangle.
    GUIState& BeginRepaint(const Rectf& clip)
    {
        GUIState& state = GetGUIState(0);
        GUIEventData& event = state.GetEvent();
        // 7 is the repaint event, the one type for which the tests read a frame back.
        event.type = 7;
        // Off the surface, so that nothing is drawn as hovered unless the caller moves the mouse
        // afterwards.
        event.mousePosition = Vector2f(-100.0f, -100.0f);
        state.clipState.BeginOnGUI(event);
        StartFrame(kBackground);
        Matrix4x4f projection;
        // Bottom is kSurfaceSize and top is 0, which puts y = 0 at the upper edge and makes one
        // GUI point one pixel.
        projection.SetOrtho(0.0f, float(kSurfaceSize), float(kSurfaceSize), 0.0f, -1.0f, 100.0f);
        m_Device->SetProjectionMatrix(projection);
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetViewMatrix(identity);
        SetGUIClipRect(clip);
        return state;
    }

    static GUIContent Content(const char* text)
    {
        GUIContent content;
        // The string is built anew in place to give it the kMemUTF16String label. The old one has
        // to be destroyed first, since placement new releases nothing, and no use of text may come
        // between the two lines.
        content.text.~UTF16String();
        new (&content.text) UTF16String(text, kMemUTF16String);
        return content;
    }

    // The same colour in all 16 texels, so a point inside a stretched window or button reads that
    // colour wherever it lies.
    Texture2D& MakeSolidTexture(uint8_t r, uint8_t g, uint8_t b)
    {
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        uint8_t* pixels = texture.GetTextureData()->GetDataPtr();
        for (int i = 0; i < 16; ++i)
        {
            const uint8_t texel[4] = {r, g, b, 255};
            std::memcpy(pixels + i * 4, texel, 4);
        }
        texture.SetFilterMode(kTexFilterNearest);
        texture.SetWrapMode(kTexWrapClamp);
        texture.UpdateImageDataDontTouchMipmap();
        return texture;
    }

    // Owns what Make and Keep put into it until DestroyAll in TearDown.
    SceneObjects m_Objects;
};

TEST_F(MesaGUIStyleTest, AButtonWithANineSliceBackgroundAndItsLabelMatchesTheReference)
{
    TextRendering::Font& font = MakeFont();
    Texture2D& frame = MakeFrameTexture();
    GUIStyle button;
    button.font = PPtr<TextRendering::Font>(&font);
    button.normal.background = PPtr<Texture>(&frame);
    button.normal.textColor = ColorRGBAf(1.0f, 0.9f, 0.2f, 1.0f);
    // Equal to the width of the texture's frame, so the edges keep their three pixels and just the
    // inside stretches. Drawn 56 x 36, the button is 3 + 50 + 3 wide and 3 + 30 + 3 high.
    button.border = RectOffset{3, 3, 3, 3};
    button.padding = RectOffset{4, 4, 4, 4};
    button.alignment = 4;
    GUIState& state = BeginRepaint(Rectf(0.0f, 0.0f, float(kSurfaceSize), float(kSurfaceSize)));
    button.Draw(state, Rectf(4.0f, 14.0f, 56.0f, 36.0f), Content("OK"), false, false, false, false);
    const Image image = ReadFrame();

    const std::string reference = std::string(TestDataFolder()) + "/imgui/button-ok-64x64.png";
    // With this variable set the frame becomes the new reference, and the comparison below then
    // holds the frame against itself. The pixel checks at the end do not depend on the file.
    if (std::getenv("CORVA_WRITE_GUI_REFERENCE") != nullptr)
    {
        ASSERT_TRUE(WritePNG(reference, image));
    }
    Image expected;
    ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    EXPECT_TRUE(MatchesImage("GUIButton", image, expected, 8));
    // Rows count from the bottom: the button spans y 14 to 50 from the top.
    EXPECT_EQ((Pixel{0, 0, 0, 255}), At(image, 2, 32)) << "outside the button";
    // The button covers x 4 to 59, so its left border is x 4 to 6 and its right border x 57 to 59.
    EXPECT_EQ((Pixel{200, 200, 200, 255}), At(image, 5, 32)) << "the left border, three pixels wide";
    EXPECT_EQ((Pixel{200, 200, 200, 255}), At(image, 58, 32)) << "the right border";
    // Row 18 from the bottom is row 45 from the top, just above the lower border at rows 47 to 49,
    // and x 10 keeps clear of the label.
    EXPECT_EQ((Pixel{30, 60, 190, 255}), At(image, 10, 18)) << "the stretched inside";
}

TEST_F(MesaGUIStyleTest, AClippedLabelLeavesEverythingOutsideTheClipUntouched)
{
    TextRendering::Font& font = MakeFont();
    GUIStyle label;
    label.font = PPtr<TextRendering::Font>(&font);
    label.normal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // Covers x 8 to 37 and y 16 to 39. The label's rectangle starts left of it at x 0 and is 200
    // wide, so text can spill over on both sides if clipping fails.
    const Rectf clip(8.0f, 16.0f, 30.0f, 24.0f);
    GUIState& state = BeginRepaint(clip);
    ASSERT_TRUE(DoLabel(state, label, Rectf(0.0f, 18.0f, 200.0f, 30.0f), Content("WWWWWWWWWW")));
    const Image image = ReadFrame();

    int lit = 0, outside = 0;
    for (int y = 0; y < kSurfaceSize; ++y)
        for (int x = 0; x < kSurfaceSize; ++x)
        {
            // Image rows count from the bottom and the clip from the top: with 64 rows, row 0 is
            // row 63 from the top.
            const int top = kSurfaceSize - 1 - y;
            // Tests the middle of the pixel, so the clip's whole-number edges leave no doubt: x 37
            // tests 37.5, inside the edge at 38, and x 38 tests 38.5, outside.
            const bool inside = clip.Contains(Vector2f(float(x) + 0.5f, float(top) + 0.5f));
            const bool background = At(image, x, y) == Pixel{0, 0, 0, 255};
            if (!background && inside)
                ++lit;
            if (!background && !inside)
                ++outside;
        }
    // Without this a label that draws nothing at all would pass the check on the outside.
    EXPECT_GT(lit, 20) << "the text shows inside the clip";
    EXPECT_EQ(0, outside) << "pixels outside the clip changed";
    if (HasFailure())
        WritePNG(::testing::TempDir() + "GUIClippedLabel-frame.png", image);
}

// Two windows through the window pass: the front one dragged by its title
// bar (its pixels move with it, its button still clicks), then a press on
// the back one's visible part brings it over the front one.
TEST_F(MesaGUIStyleTest, AWindowDraggedByItsTitleMovesItsPixelsAndAPressBringsTheBackOneForward)
{
    TextRendering::Font& font = MakeFont();
    GUIStyle tools;
    tools.font = PPtr<TextRendering::Font>(&font);
    tools.normal.background = PPtr<Texture>(&MakeFrameTexture());
    // The same look in both states, so the expected colours hold whichever of them the window is
    // drawn in.
    tools.onNormal.background = tools.normal.background;
    tools.normal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    tools.onNormal.textColor = tools.normal.textColor;
    tools.border = RectOffset{3, 3, 3, 3};
    tools.alignment = 1;
    GUIStyle notes;
    notes.normal.background = PPtr<Texture>(&MakeSolidTexture(200, 30, 30));
    notes.onNormal.background = notes.normal.background;
    GUIStyle button;
    button.normal.background = PPtr<Texture>(&MakeSolidTexture(30, 200, 60));
    // Hovered and pressed look like normal, so the button reads green wherever the mouse is.
    button.active.background = button.normal.background;
    button.hover.background = button.normal.background;

    // The window pass sets its regions up over the screen, as large as the surface.
    ReportScreenGeometry(kSurfaceSize, kSurfaceSize, 1);
    imguitest::RecordingGUIScriptCalls calls;
    int clicks = 0;
    // Supplies the contents of both windows, told apart by id. Positions are relative to the
    // window: the button at (20, 12) in the window at (2, 2) shows at (22, 14) on the surface.
    calls.onWindow = [&](int32_t id) -> ScriptingObjectPtr
    {
        GUIState& state = GetGUIState(0);
        if (id == 1 && DoButton(state, button, Rectf(20.0f, 12.0f, 10.0f, 8.0f), Content("")))
            ++clicks;
        // The tools window drags by its top 8 points, the notes window by its whole area. The
        // button starts at 12, below the strip, so a press on it starts no drag.
        DragGUIWindow(state, Rectf(0.0f, 0.0f, 10000.0f, id == 1 ? 8.0f : 10000.0f));
        return nullptr;
    };
    const GUIContent title = Content("T");
    Rectf toolsRect(2.0f, 2.0f, 36.0f, 28.0f);
    Rectf notesRect(30.0f, 30.0f, 30.0f, 30.0f);
    // Declares both windows again for each event, in the same order. The rectangles go in and come
    // back through the captured variables, which carries a drag over to the next event and shows
    // the test the new position.
    auto declare = [&](GUIState& state)
    {
        GUIWindowDeclaration declaration;
        declaration.id = 1;
        declaration.rect = toolsRect;
        declaration.nativeStyle = &tools;
        declaration.title = &title;
        toolsRect = DoGUIWindow(state, declaration);
        declaration.id = 2;
        declaration.rect = notesRect;
        declaration.nativeStyle = &notes;
        declaration.title = nullptr;
        notesRect = DoGUIWindow(state, declaration);
    };
    // One input event: the windows are declared first, then DoGUIWindows runs the event over them.
    auto send = [&](int32_t type, Vector2f mouse)
    {
        GUIState& state = GetGUIState(0);
        GUIEventData& event = state.GetEvent();
        event.type = type;
        event.button = 0;
        event.mousePosition = mouse;
        declare(state);
        DoGUIWindows(state);
    };
    // The same two steps on a fresh frame, with the mouse off the surface as BeginRepaint leaves
    // it.
    auto repaint = [&]
    {
        GUIState& state = BeginRepaint(Rectf(0.0f, 0.0f, float(kSurfaceSize), float(kSurfaceSize)));
        declare(state);
        DoGUIWindows(state);
        return ReadFrame();
    };
    // Rows count from the bottom.
    auto pixel = [](const Image& image, int x, int top) { return At(image, x, kSurfaceSize - 1 - top); };
    const Pixel black{0, 0, 0, 255}, blue{30, 60, 190, 255}, red{200, 30, 30, 255}, green{30, 200, 60, 255};

    const Image before = repaint();
    EXPECT_EQ(blue, pixel(before, 8, 20)) << "inside the tools window";
    EXPECT_EQ(green, pixel(before, 26, 18)) << "its button";
    EXPECT_EQ(red, pixel(before, 55, 55)) << "the notes window";
    EXPECT_EQ(blue, pixel(before, 33, 25)) << "the tools window in front where they overlap";

    // The title bar pressed, dragged by (12, 20) and released.
    send(kGUIMouseDown, Vector2f(10.0f, 4.0f));
    // The press at (10, 4) was 2 points below the window's top, inside the 8-point strip. Moving
    // by (12, 20) takes the corner from (2, 2) to (14, 22) and leaves the size alone.
    send(kGUIMouseDrag, Vector2f(22.0f, 24.0f));
    send(kGUIMouseUp, Vector2f(22.0f, 24.0f));
    const Image moved = repaint();
    EXPECT_EQ(Rectf(14.0f, 22.0f, 36.0f, 28.0f), toolsRect);
    EXPECT_EQ(black, pixel(moved, 8, 20)) << "where the tools window was";
    EXPECT_EQ(blue, pixel(moved, 20, 40)) << "where it is now";
    EXPECT_EQ(green, pixel(moved, 38, 38)) << "its button moved with it";
    // The tools window now reaches x 49 and y 49 and the notes window starts at 30 on both axes,
    // so (45, 45) belongs to both and shows which one is in front.
    EXPECT_EQ(blue, pixel(moved, 45, 45)) << "in front of the notes window";
    // The drag pressed and released on the title bar, so the button must have counted nothing.
    EXPECT_EQ(0, clicks);
    // The button has moved to (34, 34), which is 14 + 20 and 22 + 12, and is 10 x 8 in size, so
    // (38, 38) hits it.
    send(kGUIMouseDown, Vector2f(38.0f, 38.0f));
    send(kGUIMouseUp, Vector2f(38.0f, 38.0f));
    EXPECT_EQ(1, clicks) << "the button still takes a click";

    // A press on the notes window where it alone shows brings it forward.
    send(kGUIMouseDown, Vector2f(55.0f, 55.0f));
    // The tools window ends at 50 on both axes, so (55, 55) lies in the notes window alone.
    send(kGUIMouseUp, Vector2f(55.0f, 55.0f));
    const Image raised = repaint();
    // The same point that was blue before the press; the windows have not moved, so the colour can
    // change through their order alone.
    EXPECT_EQ(red, pixel(raised, 45, 45)) << "the notes window over the tools window";
    EXPECT_EQ(blue, pixel(raised, 20, 40)) << "the tools window where they do not overlap";
    if (HasFailure())
        for (const auto& [name, image] : {std::pair{"before", &before}, {"moved", &moved}, {"raised", &raised}})
            WritePNG(::testing::TempDir() + "GUIWindows-" + name + ".png", *image);
    // The windows and the screen geometry are global state that later tests in the same process
    // would meet.
    FreeGUIWindows(GetGUIState(0));
    ResetScreenState();
}
// The built-in skin's controls with the builder's textures and style values:
// buttons normal, hovered and pressed (through mouse events), a box, toggles
// off and on, and a window holding a text field and a horizontal slider, in
// three frames against their reference images.
TEST_F(MesaGUIStyleTest, TheBuiltInSkinsControlsMatchTheirReferences)
{
    TextRendering::Font& font = MakeFont();
    std::vector<Texture2D*> textures;
    for (int32_t i = 0; i < GUISkinWriter::kTextureCount; ++i)
    {
        Texture2D* texture = GUISkinWriter::MakeTexture(i);
        ASSERT_NE(texture, nullptr) << i;
        // Hands the texture to m_Objects, so TearDown destroys it like the ones from Make.
        m_Objects.Keep(texture);
        texture->UpdateImageDataDontTouchMipmap();
        // Entry i is the builder's texture i; the list goes to FillStyle in that order.
        textures.push_back(texture);
    }
    // The slot numbers FillStyle takes, named where this test draws with them. Slots 3 and 5 have
    // no name here but are filled as well, since the loop runs up to kSlots.
    enum Slot
    {
        kBox = 0,
        kButton = 1,
        kToggle = 2,
        kTextField = 4,
        kWindow = 6,
        kSlider = 7,
        kThumb = 8,
        kSlots = 9,
    };
    std::array<GUIStyle, kSlots> styles;
    for (int32_t slot = 0; slot < kSlots; ++slot)
    {
        GUISkinWriter::FillStyle(slot, styles[size_t(slot)], textures);
        // Set after FillStyle, so the test's font is used whatever the builder left in the style.
        styles[size_t(slot)].font = PPtr<TextRendering::Font>(&font);
    }
    const GUIStyle& button = styles[kButton];
    const Rectf full(0.0f, 0.0f, float(kSurfaceSize), float(kSurfaceSize));
    // One state for all passes, so that a control keeps its ID from one event to the next and a
    // press can be matched with the repaint and the release that follow.
    IMGUIBehaviourState controls;
    // Drawn controls without a control ID of the state take IDs of their own
    // (0 would be the keyboard control's).
    // One event of the scene's controls with the mouse at a point; a repaint
    // reads the frame back.
    auto pass = [&](int32_t type, Vector2f mouse, const std::function<void(GUIState&)>& draw)
    {
        GUIState& state = type == 7 ? BeginRepaint(full) : GetGUIState(0);
        GUIEventData& event = state.GetEvent();
        event.type = type;
        event.button = 0;
        // Written after BeginRepaint, which puts the mouse at (-100, -100) and would undo the
        // caller's point.
        event.mousePosition = mouse;
        BeginGUIObject(state, controls);
        draw(state);
        EndGUIObject(state);
        return type == 7 ? ReadFrame() : Image();
    };

    const Rectf top(4.0f, 4.0f, 56.0f, 18.0f), middle(4.0f, 24.0f, 56.0f, 18.0f);
    auto buttons = [&](GUIState& state)
    {
        DoButton(state, button, top, Content("Ok"));
        DoButton(state, button, middle, Content("Hi"));
        // 10 is the box's control ID and false means off. The toggles below take 11 and 12, with
        // true for the one that is on.
        DrawControl(state, styles[kBox], Rectf(4.0f, 44.0f, 56.0f, 16.0f), Content("Box"), 10, false);
    };
    // The point (32, 33) lies in the middle button, y 24 to 41, so this one frame shows "Hi"
    // hovered and "Ok" normal.
    const Image hovered = pass(7, Vector2f(32.0f, 33.0f), buttons);

    auto toggles = [&](GUIState& state)
    {
        DoButton(state, button, top, Content("Go"));
        DrawControl(state, styles[kToggle], Rectf(4.0f, 28.0f, 56.0f, 14.0f), Content("Off"), 11, false);
        DrawControl(state, styles[kToggle], Rectf(4.0f, 46.0f, 56.0f, 14.0f), Content("On"), 12, true);
    };
    // The press and the repaint after it use the same point in the top button, so the frame shows
    // the button held down under the mouse.
    pass(kGUIMouseDown, Vector2f(32.0f, 13.0f), toggles);
    EXPECT_NE(GetGUIState(0).GetHotControl(), 0) << "the press took the button";
    const Image pressed = pass(7, Vector2f(32.0f, 13.0f), toggles);
    // Released after the frame is read, so the button no longer holds the mouse when the window
    // frame is drawn.
    pass(kGUIMouseUp, Vector2f(32.0f, 13.0f), toggles);

    // Draws the styles directly, without control behaviour. The order is back to front: the window
    // covers the surface first, and the thumb at x 26 to 35 has to come after the slider it sits
    // on.
    auto window = [&](GUIState& state)
    {
        styles[kWindow].Draw(state, Rectf(2.0f, 2.0f, 60.0f, 60.0f), Content("Win"), false, false, false, false);
        styles[kTextField].Draw(state, Rectf(8.0f, 20.0f, 48.0f, 18.0f), Content("ab"), false, false, false, false);
        styles[kSlider].Draw(state, Rectf(8.0f, 44.0f, 48.0f, 12.0f), Content(""), false, false, false, false);
        styles[kThumb].Draw(state, Rectf(26.0f, 44.0f, 10.0f, 12.0f), Content(""), false, false, false, false);
    };
    const Image windowed = pass(7, Vector2f(-100.0f, -100.0f), window);

    // Rows count from the bottom.
    auto pixel = [](const Image& image, int x, int fromTop) { return At(image, x, kSurfaceSize - 1 - fromTop); };
    // These points check single colours apart from the reference images, so a reference rewritten
    // from a wrong frame is still caught here. In the button frames x 10 lies left of the texts,
    // where the plain fill shows.
    EXPECT_EQ((Pixel{60, 62, 74, 255}), pixel(hovered, 10, 13)) << "the normal button's inside";
    EXPECT_EQ((Pixel{78, 82, 98, 255}), pixel(hovered, 10, 33)) << "the hovered button's inside";
    EXPECT_EQ((Pixel{40, 108, 176, 255}), pixel(pressed, 10, 13)) << "the pressed button's inside";
    EXPECT_EQ((Pixel{110, 184, 250, 255}), pixel(pressed, 10, 53)) << "the mark of the toggle that is on";
    EXPECT_EQ((Pixel{26, 26, 32, 255}), pixel(pressed, 10, 35)) << "the empty toggle";
    EXPECT_EQ((Pixel{18, 18, 22, 255}), pixel(windowed, 52, 29)) << "the text field inside the window";
    // The thumb covers x 26 to 35 and y 44 to 55, so (31, 50) is close to its middle.
    EXPECT_EQ((Pixel{170, 174, 190, 255}), pixel(windowed, 31, 50)) << "the slider thumb";

    const struct
    {
        const char* name;
        const Image* frame;
    } frames[] = {{"buttons", &hovered}, {"toggles", &pressed}, {"window", &windowed}};
    for (const auto& f : frames)
    {
        // Adds the frame's name to a failure inside the loop, where all three share the same
        // lines.
        SCOPED_TRACE(f.name);
        const std::string reference = std::string(TestDataFolder()) + "/imgui/skin-" + f.name + "-64x64.png";
        if (std::getenv("CORVA_WRITE_GUI_REFERENCE") != nullptr)
        {
            ASSERT_TRUE(WritePNG(reference, *f.frame));
        }
        Image expected;
        // A reference that cannot be read ends the test, while a mismatch below lets the remaining
        // frames be compared too.
        ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
        EXPECT_TRUE(MatchesImage(std::string("GUISkin-") + f.name, *f.frame, expected, 8));
    }
}

} // namespace
} // namespace glestest
