// The orientation functions: clamping of platform values, what a rotation
// does to an orientation, and a view held upright.

#include "Classes/CorvaAppController.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Checks the arithmetic on orientations 1 to 4, from clamping a platform value to turning a view.
// Degrees supplies plain rotations, so OrientationAfterTransform is held to literal tables first
// and can then serve to check CorvaTransformBetween. The last test depends on the osAtLeast8_0
// flag of the shared shell state and leaves it set.
uikit::AffineTransform Degrees(double degrees)
{
    return uikit::AffineTransform::Rotation(degrees * M_PI / 180.0);
}
} // namespace

TEST(OrientationSupport, PlatformValuesOutsideOneToFourArePortrait)
{
    const struct
    {
        // Zero is the one input in the table where the two functions differ: ClampOrientation
        // makes it 1, ClampOrientationOrNone keeps it as 0.
        int32_t in, clamped, orNone;
    } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 1, 1}, {6, 1, 1}, {-1, 1, 1}, {99, 1, 1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.clamped, ClampOrientation(c.in)) << c.in;
        EXPECT_EQ(c.orNone, ClampOrientationOrNone(c.in)) << c.in;
    }
}

TEST(OrientationSupport, OrientationAfterTransformMapsEachQuarterTurn)
{
    const struct
    {
        double degrees;
        // Indexed by the starting orientation less one. Repeating the 90 degree row goes 1, 3, 2,
        // 4 and back to 1; the -90 row runs the same circle backwards.
        int32_t after[4];
    } cases[] = {
        {0.0, {1, 2, 3, 4}},
        {90.0, {3, 4, 2, 1}},
        {-90.0, {4, 3, 1, 2}},
        {180.0, {2, 1, 4, 3}},
        {-180.0, {2, 1, 4, 3}},
        // Rounding to whole degrees: a hair off a quarter turn is that turn.
        {90.4, {3, 4, 2, 1}},
        {-89.6, {4, 3, 1, 2}},
    };
    for (const auto& c : cases)
        for (int32_t o = 1; o <= 4; ++o)
            EXPECT_EQ(c.after[o - 1], OrientationAfterTransform(o, Degrees(c.degrees)))
                << c.degrees << " degrees from " << o;
}

TEST(OrientationSupport, TransformsBetweenOrientationsAreTheInterfaceTurns)
{
    // Covers all sixteen pairs, including from equal to to, where the transform must be no turn at
    // all.
    for (int32_t from = 1; from <= 4; ++from)
        for (int32_t to = 1; to <= 4; ++to)
            EXPECT_EQ(to, OrientationAfterTransform(from, CorvaTransformBetween(from, to))) << from << " -> " << to;
    EXPECT_TRUE(CorvaRotationTransform(1).IsIdentity());
    EXPECT_TRUE(CorvaRotationTransform(0).IsIdentity());
    EXPECT_TRUE(CorvaRotationTransform(7).IsIdentity());
    // Compared without tolerance: b holds the sine and a the cosine, and a quarter or half turn
    // must give exactly 1 or -1.
    EXPECT_EQ(1.0, CorvaRotationTransform(3).b) << "pi/2 exactly";
    EXPECT_EQ(-1.0, CorvaRotationTransform(4).b) << "-pi/2 exactly";
    EXPECT_EQ(-1.0, CorvaRotationTransform(2).a) << "pi exactly";
}

TEST(OrientationSupport, AnOrientationOutsideOneToFourIsPrintedAndKept)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, OrientationAfterTransform(0, Degrees(90.0)));
    EXPECT_EQ(7, OrientationAfterTransform(7, Degrees(-90.0)));
    // One line for each unhandled call, in call order, with the angle as a signed whole number.
    EXPECT_EQ("rotation unhandled: 90\nrotation unhandled: -90\n", testing::internal::GetCapturedStdout());
    // No turn: nothing to say.
    EXPECT_EQ(9, OrientationAfterTransform(9, Degrees(0.0)));
}

TEST(OrientationSupportDeathTest, AnyOtherAngleIsAProgrammingError)
{
    // The pattern includes the asserted condition itself, so rewording that assertion breaks this
    // test. The bars are escaped because a bare one means alternation.
    EXPECT_DEATH(OrientationAfterTransform(1, Degrees(45.0)),
                 "Classes/UI/OrientationSupport.*80.*rotDeg == 0 \\|\\| rotDeg == 90 \\|\\| rotDeg == -90 \\|\\| "
                 "rotDeg == 180 \\|\\| rotDeg == -180");
}

TEST(OrientationSupport, ApplyOrientationTransformTurnsTheViewAndSwapsItsBounds)
{
    GetCorvaShellState().osAtLeast8_0 = true;
    // A portrait-shaped window whose controller shows portrait.
    uikit::Window window(uikit::Rect{{0, 0}, {300, 500}});
    auto controller = std::make_shared<uikit::ViewController>();
    window.SetRootViewController(controller);
    // The expected transforms below start from orientation 1, so the test stops here if the
    // controller shows another.
    ASSERT_EQ(1, controller->GetInterfaceOrientation());
    uikit::View view(uikit::Rect{{0, 0}, {300, 500}});

    const struct
    {
        // The steps build on each other, as the view keeps its transform and bounds. From 3 to 4
        // is a half turn, so 500 by 300 stays; from 4 to 2 is a quarter turn and swaps the sides;
        // from 2 to 1 is a half turn again.
        int32_t orientation;
        double width, height;
    } steps[] = {
        {3, 500, 300}, // a quarter turn swaps the sides
        {4, 500, 300}, // measured against the current transform: still landscape
        {2, 300, 500},
        {1, 300, 500},
    };
    for (const auto& step : steps)
    {
        CorvaApplyOrientationTransform(controller.get(), &view, step.orientation);
        // Measured from 1 at every step, so the transform is replaced and does not add up over the
        // steps.
        EXPECT_EQ(CorvaTransformBetween(1, step.orientation), view.Transform()) << step.orientation;
        EXPECT_EQ((uikit::Rect{{0, 0}, {step.width, step.height}}), view.Bounds()) << step.orientation;
    }

    // Before 8 the rotation is the orientation's own.
    GetCorvaShellState().osAtLeast8_0 = false;
    CorvaApplyOrientationTransform(controller.get(), &view, 3);
    EXPECT_EQ(CorvaRotationTransform(3), view.Transform());
    GetCorvaShellState().osAtLeast8_0 = true;
}
