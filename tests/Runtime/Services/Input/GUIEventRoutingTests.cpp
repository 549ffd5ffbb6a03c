/*
 * Checks how much width LayoutGUIContentText leaves for the text once an image has taken its
 * share. A fake text renderer, installed through SetITextRendering, records the arguments that
 * reach it, and a table compares the recorded width for different image positions, sizes and
 * rects. The installed pointer refers to a local object, so the test takes it out before the fake
 * goes away and uses the empty slot for its last check.
 */
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Services/Input/GUIEventRouting.h"

#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/GameObject.h"

#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class FakeTextRendering : public TextRendering::ITextRendering
{
public:
    TextRendering::TextMeshGenerator* GetGenerator(const UTF16String&, TextRendering::Font*, int32_t, int32_t, bool,
                                                   bool, ColorRGBA32, int32_t, float, float, float, float,
                                                   int32_t) override
    {
        return nullptr;
    }
    Vector2f GetCursorPosition(TextRendering::TextMeshGenerator&, const Rectf&, int32_t) override { return {}; }
    int32_t GetCursorIndexAtPosition(TextRendering::TextMeshGenerator&, const Rectf&, const Vector2f&) override
    {
        return 0;
    }
    void ClearCache() override {}
    int32_t GetCharactersThatFitWithinWidth(TextRendering::Font&, const UTF16String&, int32_t, uint32_t, float) override
    {
        return 0;
    }
    TextRendering::TextMeshGenerator* GetGUIContentLayout(const GUIContent&, const GUIStyle&, const UTF16String& text,
                                                          int32_t i0, int32_t i1, float f0, float f1,
                                                          float width) override
    {
        ++calls;
        // Keeps the address, not a copy, so the test can tell that the caller's own string was
        // handed through.
        lastText = &text;
        // The integers are widened to float so that one vector comparison covers all four
        // settings.
        settings = {static_cast<float>(i0), static_cast<float>(i1), f0, f1};
        availableWidth = width;
        // The fake's own address serves as a non-null result; the test only compares it with null.
        return reinterpret_cast<TextRendering::TextMeshGenerator*>(this);
    }

    int calls = 0;
    const UTF16String* lastText = nullptr;
    std::vector<float> settings;
    float availableWidth = -1.0f;
};

TEST(GUIContentLayoutTest, AvailableWidthLeavesRoomForAnImageOnTheLeft)
{
    FakeTextRendering textRendering;
    SetITextRendering(&textRendering);
    // The fake ignores both the content and the style, so one block of bytes is enough to form the
    // two references.
    alignas(16) static char opaque[16];
    const GUIContent& content = *reinterpret_cast<const GUIContent*>(opaque);
    const GUIStyle& style = *reinterpret_cast<const GUIStyle*>(opaque);
    const UTF16String text("Start", kMemUTF16String);

    const Rectf wide(0, 0, 200, 50);
    const Rectf tall(0, 0, 200, 100);
    const Rectf narrow(0, 0, 200, 20);
    const Vector2f square(64, 64), small(40, 40), odd(30, 33);
    struct Case
    {
        const char* what;
        GUIImagePosition position;
        const Vector2f* image;
        float icon;
        const Rectf* rect;
        float width;
    };
    // The 64 x 64 image in a rect 50 high scales to 50 x 50, leaving 200 - 50 = 150. The 40 x 40
    // image already fits a height of 100 and keeps its width: 200 - 40 = 160. The 30 x 33 image at
    // height 20 is 30 * 20 / 33 = 18.18 wide, taken as 18, which leaves 182. An icon size of 20
    // replaces the scaled width of 50: 200 - 20 = 180.
    const Case cases[] = {
        {"no width asked for", kGUIImageLeft, &square, 0, nullptr, 0},
        {"no image", kGUIImageLeft, nullptr, 0, &wide, 200},
        {"image shrunk to the rect's height", kGUIImageLeft, &square, 0, &wide, 150},
        {"image never enlarged", kGUIImageLeft, &small, 0, &tall, 160},
        {"scaled width taken to the nearest integer", kGUIImageLeft, &odd, 0, &narrow, 182},
        {"the icon size wins", kGUIImageLeft, &square, 20, &wide, 180},
        {"image above the text", kGUIImageAbove, &square, 0, &wide, 200},
        {"text only", kGUITextOnly, &square, 0, &wide, 200},
    };
    for (const Case& c : cases)
    {
        // Put back to a width no row expects, so a result left over from the previous row cannot
        // pass.
        textRendering.availableWidth = -1.0f;
        EXPECT_NE(nullptr, LayoutGUIContentText(content, style, text, c.position, c.image, c.icon, c.rect)) << c.what;
        EXPECT_EQ(c.width, textRendering.availableWidth) << c.what;
        EXPECT_EQ(&text, textRendering.lastText) << c.what;
        EXPECT_EQ((std::vector<float>{3, 1, 16, 1}), textRendering.settings) << c.what;
    }

    const int calls = textRendering.calls;
    EXPECT_EQ(nullptr, LayoutGUIContentText(content, style, text, kGUIImageOnly, &square, 0, &wide));
    EXPECT_EQ(calls, textRendering.calls) << "image-only content has no text to lay out";
    // With no renderer installed the layout gives null, even for content that has text.
    SetITextRendering(nullptr);
    EXPECT_EQ(nullptr, LayoutGUIContentText(content, style, text, kGUIImageLeft, nullptr, 0, &wide));
}
} // namespace
