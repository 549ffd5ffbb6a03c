// The game view's surface size, content orientation and rebuild marks.

#include "Classes/CorvaAppController.h"
#include "Classes/UI/CorvaView.h"
#include "Platform/Metal/MetalLayer.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/ScreenState.h"

#include <gtest/gtest.h>

namespace
{
class CorvaViewTest : public testing::Test
{
protected:
    void SetUp() override { ResetScreenState(); }
    void TearDown() override
    {
        ResetScreenState();
        GetCorvaShellState().renderingInited = false;
    }
};
} // namespace

TEST_F(CorvaViewTest, TheEngineGetsTheTruncatedPixelSizeAndTheOrientationSwappedToTheAspect)
{
    CorvaView view(uikit::Rect{{0, 0}, {100.7, 50.3}}, 2.0);
    EXPECT_EQ((uikit::Size{100.7, 50.3}), view.SurfaceSize());
    EXPECT_EQ(0, view.ContentOrientation()) << "none until the interface has one";
    EXPECT_TRUE(view.IsMultipleTouchEnabled());
    EXPECT_TRUE(view.IsExclusiveTouch());
    EXPECT_TRUE(view.IsAccessibilityElement());

    // Portrait asked for on a wide view: the engine settles on landscape.
    view.WillRotateToOrientation(1, 0);
    EXPECT_EQ(1, view.ContentOrientation());
    view.OnUpdateSurfaceSize(view.Bounds().size);
    EXPECT_EQ(201, GetCurrentScreenWidth());
    EXPECT_EQ(100, GetCurrentScreenHeight());
    EXPECT_NE(1, view.ContentOrientation());
    EXPECT_EQ(GetActualScreenOrientation(), view.ContentOrientation());

    // A value of 5 or more from the platform is portrait.
    view.WillRotateToOrientation(9, 0);
    EXPECT_EQ(1, view.ContentOrientation());
    // With an old orientation the content turns as the interface does.
    view.WillRotateToOrientation(3, 1);
    EXPECT_EQ(3, view.ContentOrientation());
    view.WillRotateToOrientation(1, 3);
    EXPECT_EQ(1, view.ContentOrientation());
}

TEST_F(CorvaViewTest, ABoundsChangeMarksARebuildThatWaitsWhileTheViewHasNoSize)
{
    CorvaRenderingView::InitializeForAPI(3);
    CorvaView view(uikit::Rect{{0, 0}, {320, 480}});
    view.WillRotateToOrientation(1, 0);
    EXPECT_NE(nullptr, view.GLLayerPointer()) << "an OpenGL ES layer for API 3";
    view.LayoutIfNeeded();
    EXPECT_FALSE(view.NeedsRecreate()) << "the size it was made for";
    view.SetBounds(uikit::Rect{{0, 0}, {480, 320}});
    view.LayoutIfNeeded();
    EXPECT_TRUE(view.NeedsRecreate());
    EXPECT_EQ((uikit::Size{480, 320}), view.SurfaceSize());
    EXPECT_EQ(480, GetCurrentScreenWidth());

    GetCorvaShellState().renderingInited = true;
    // Minimised: nothing to build yet, and the rebuild is kept.
    view.SetBounds(uikit::Rect{{0, 0}, {0, 0}});
    view.RecreateGLESSurface();
    EXPECT_TRUE(view.NeedsRecreate());
    view.SetBounds(uikit::Rect{{0, 0}, {480, 320}});
    view.RecreateGLESSurface();
    EXPECT_FALSE(view.NeedsRecreate());

    // Before rendering exists a rebuild has nothing to do and is dropped.
    GetCorvaShellState().renderingInited = false;
    view.SetBounds(uikit::Rect{{0, 0}, {200, 100}});
    view.LayoutIfNeeded();
    view.DidRotate();
    EXPECT_FALSE(view.NeedsRecreate());
}

TEST(CorvaRenderingView, TheLayerClassFollowsTheAPI)
{
    const struct
    {
        int32_t api;
        bool layer, metal;
    } cases[] = {{2, true, false}, {3, true, false}, {4, true, true}, {0, false, false}, {7, false, false}};
    for (const auto& c : cases)
    {
        CorvaRenderingView::InitializeForAPI(c.api);
        EXPECT_EQ(c.layer, CorvaRenderingView::LayerClass() != nullptr) << c.api;
        CorvaRenderingView view(uikit::Rect{{0, 0}, {10, 10}});
        EXPECT_EQ(c.layer, view.GLLayerPointer() != nullptr) << c.api;
        EXPECT_EQ(c.metal, std::dynamic_pointer_cast<metal::MetalLayer>(view.GLLayerPointer()) != nullptr) << c.api;
    }
}
