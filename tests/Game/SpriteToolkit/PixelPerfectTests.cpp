/*
 * Checks where anchors are placed and how sprites and text meshes are resized to a camera's pixel
 * size, with a toolkit camera, a plain main camera or no camera at all. Each test builds its own
 * scene inside Guarded. MakePixelPerfect replaces the size of a scale but keeps the sign of each
 * axis, so the scales mix mirrored axes with plain ones. TakeErrors empties the list of errors, so
 * a later Errors check covers just what was logged after it.
 */
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/SpriteToolkit/CameraTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixCameraAnchor;
using PixelPerfectTest = CameraSceneTest;

TEST_F(PixelPerfectTest, AnchorsConvertTheLegacyNumberingOnce)
{
    struct Case
    {
        int32_t legacy;
        int32_t anchor;
    };
    // The old numbering has its rows the other way up: row r becomes row 2 - r and the column
    // stays, so 2 (row 0, column 2) becomes 8. 11 lies outside the nine anchors and passes
    // through. -1 means nothing to convert, which leaves a new anchor at its starting value of 6.
    const Case cases[] = {{0, 6}, {2, 8}, {4, 4}, {6, 0}, {8, 2}, {11, 11}, {-1, 6}};
    Guarded(
        [&]
        {
            for (const Case& c : cases)
            {
                auto* anchor = Script<PixCameraAnchor>(*MakeObject("Anchor"));
                anchor->legacyAnchor = c.legacy;
                EXPECT_EQ(anchor->get_AnchorPoint(), c.anchor) << c.legacy;
                EXPECT_EQ(anchor->legacyAnchor, -1);
                // With legacyAnchor at -1 the new field is read as it stands; a second conversion
                // would turn this 1 into 7.
                anchor->anchorPoint = 1;
                EXPECT_EQ(anchor->get_AnchorPoint(), 1);
            }
        });
}

TEST_F(PixelPerfectTest, AnchorsPinToTheScreenOrTheNativeAreaOfAnOrthographicCamera)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Camera");
            auto* anchor = Script<PixCameraAnchor>(*MakeObject("Anchor"));
            anchor->set_AnchorCamera(camera->GetComponent<CorvaEngine::Camera>());
            anchor->anchorPoint = 8;
            // Half of the 1136 x 640 screen at 0.01 units a pixel is 5.68 x 3.2; the offset of -10
            // pixels takes 0.1 off x, which gives 5.58.
            anchor->anchorOffsetPixels = Vector2(-10.0f, 0.0f);
            anchor->get_transform()->set_localPosition(Vector3(0.0f, 0.0f, 3.0f));
            anchor->UpdateTransform();
            EXPECT_TRUE(Near(anchor->get_transform()->get_localPosition(), Vector3(5.58f, 3.2f, 3.0f)));
            // The native area is 960 pixels wide, so its right edge is at 4.8 and the offset
            // leaves 4.7.
            anchor->anchorToNativeBounds = true;
            anchor->UpdateTransform();
            EXPECT_TRUE(Near(anchor->get_transform()->get_localPosition(), Vector3(4.7f, 3.2f, 3.0f)));
            // A number past the nine anchors gives the origin plus the offset, and the local z of
            // 3 is not kept.
            anchor->anchorPoint = 12;
            anchor->UpdateTransform();
            EXPECT_TRUE(Near(anchor->get_transform()->get_localPosition(), Vector3(-0.1f, 0.0f, 0.0f)));
        });
}

TEST_F(PixelPerfectTest, APerspectiveToolkitCameraFallsBackToScreenPixels)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera(
                "Camera", [](PixCamera* c) { c->cameraSettings->projection = PixCameraSettings::kPerspective; });
            CorvaEngine::Camera* engine = camera->GetComponent<CorvaEngine::Camera>();
            auto* anchor = Script<PixCameraAnchor>(*MakeObject("Anchor"));
            anchor->set_AnchorCamera(engine);
            anchor->anchorPoint = 4;
            // The local z is the depth for ScreenToWorldPoint, and anchor 4 is the middle of the
            // screen, pixel 568, 320.
            anchor->get_transform()->set_localPosition(Vector3(0.0f, 0.0f, 5.0f));
            anchor->UpdateTransform();
            const Vector3 expected = engine->ScreenToWorldPoint(Vector3(568.0f, 320.0f, 5.0f));
            EXPECT_TRUE(Near(anchor->get_transform()->get_position(), expected));
            // No camera: nothing moves.
            auto* idle = Script<PixCameraAnchor>(*MakeObject("Idle"));
            idle->get_transform()->set_localPosition(Vector3(1.0f, 2.0f, 3.0f));
            idle->UpdateTransform();
            EXPECT_TRUE(Near(idle->get_transform()->get_localPosition(), Vector3(1.0f, 2.0f, 3.0f)));
        });
}

TEST_F(PixelPerfectTest, SpritesTakeTheirCamerasPixelSizeAndKeepTheirMirror)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Camera");
            PixSpriteCollectionData* atlas = TenQuads();
            atlas->dataVersion = 3;
            atlas->inverseOrthoSize = 2.0f;
            atlas->halfReferenceHeight = 50.0f;
            PixSprite* sprite = NewSprite(atlas);
            // A z of zero counts as positive, so it comes out as 1, not 0.
            sprite->set_Scale(Vector3(-3.0f, 1.0f, 0.0f));
            sprite->MakePixelPerfect();
            // 0.01 per pixel × 2 × 50.
            EXPECT_TRUE(Near(sprite->get_Scale(), Vector3(-1.0f, 1.0f, 1.0f)));
            EXPECT_TRUE(Errors().empty());
            // Under a toolkit camera a version 1 collection logs one error.
            atlas->dataVersion = 1;
            sprite->MakePixelPerfect();
            EXPECT_EQ(TakeErrors().size(), 1u);
            EXPECT_TRUE(Near(sprite->get_Scale(), Vector3(-1.0f, 1.0f, 1.0f)));

            // Without toolkit cameras: the main camera, then none at all.
            CorvaEngine::Object::DestroyImmediate(camera->get_gameObject());
            // Drops anything logged while the camera was destroyed, so the count below is
            // MakePixelPerfect's alone.
            TakeErrors();
            sprite->set_Scale(Vector3(1.0f, -2.0f, 1.0f));
            sprite->MakePixelPerfect();
            EXPECT_EQ(TakeErrors().size(), 1u);
            EXPECT_TRUE(Near(sprite->get_Scale(), Vector3(1.0f, -1.0f, 1.0f)));

            // The object starts inactive so that the camera and its tag are in place before it
            // wakes.
            GameObject* main = MakeObject("Main", false);
            AddComponent(*main, &TypeRecords::Camera);
            main->SetTag(kMainCameraTag);
            main->SetActive(true);
            CorvaEngine::Camera* engine = Managed(main)->GetComponent<CorvaEngine::Camera>();
            engine->get_transform()->set_position(Vector3(0.0f, 0.0f, -10.0f));
            // The tangent of half of 90 degrees is 1, so at a distance of 10 the view is 20 units
            // high, and that height becomes the scale.
            engine->set_fieldOfView(90.0f);
            sprite->MakePixelPerfect();
            EXPECT_NEAR(sprite->get_Scale().x, 20.0f, 1e-4f);
            EXPECT_NEAR(sprite->get_Scale().y, -20.0f, 1e-4f);
            engine->set_orthographic(true);
            sprite->MakePixelPerfect();
            EXPECT_NEAR(sprite->get_Scale().x, engine->get_orthographicSize() * 2.0f, 1e-4f);
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(PixelPerfectTest, TextTakesTheCamerasPixelSizeTimesTheFontsFactors)
{
    Guarded(
        [&]
        {
            NewToolkitCamera("Camera");
            PixFontData* font = NewFont();
            font->version = 2;
            // 0.01 per pixel x 2 x 25 gives 0.5.
            font->orthoSizeFactor = 2.0f;
            font->targetHalfHeight = 25.0f;
            PixTextMesh* textMesh = NewTextMesh(font, "ab");
            textMesh->set_scale(Vector3(1.0f, -1.0f, 1.0f));
            textMesh->MakePixelPerfect();
            EXPECT_TRUE(Near(textMesh->get_scale(), Vector3(0.5f, -0.5f, 0.5f)));
            // The text must be rebuilt at its new scale, so the call has to leave this flag set.
            EXPECT_NE(textMesh->updateFlags & PixTextMesh::kUpdateText, 0);
            EXPECT_TRUE(Errors().empty());
            font->version = 0;
            textMesh->MakePixelPerfect();
            EXPECT_EQ(TakeErrors().size(), 1u);
        });
}

TEST_F(PixelPerfectTest, TextWithoutAToolkitCameraUsesTheMainCameraOrOne)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            font->orthoSizeFactor = 0.5f;
            PixTextMesh* textMesh = NewTextMesh(font, "ab");
            textMesh->set_scale(Vector3(-4.0f, 4.0f, 4.0f));
            // With no camera the size is 1 and the font's factor is left out. Unlike a sprite,
            // text logs no error here.
            textMesh->MakePixelPerfect();
            EXPECT_TRUE(Near(textMesh->get_scale(), Vector3(-1.0f, 1.0f, 1.0f)));
            GameObject* main = MakeObject("Main", false);
            AddComponent(*main, &TypeRecords::Camera);
            main->SetTag(kMainCameraTag);
            main->SetActive(true);
            CorvaEngine::Camera* engine = Managed(main)->GetComponent<CorvaEngine::Camera>();
            // Text takes half the view height times the factor, where a sprite takes the full
            // height.
            engine->set_orthographic(true);
            textMesh->MakePixelPerfect();
            EXPECT_NEAR(textMesh->get_scale().x, -engine->get_orthographicSize() * 0.5f, 1e-5f);
            EXPECT_TRUE(Errors().empty());
        });
}
} // namespace
} // namespace SpriteToolkitTests
