// The launch screen's image names and settings, and the activity indicator.

#include "Classes/UI/ActivityIndicator.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/Value.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
// Checks how launch image names and launch screen settings follow from the device and its property
// list, and that at most one activity indicator exists. Info builds the dictionary that
// ComputeLaunchScreenSettings reads, while the image name test fills a LaunchImageQuery by hand,
// so each computation is tested without the other. Both tables print the row's name on failure.
// The indicator test works on one shared instance and leaves it hidden at the end.
uikit::Value Info(std::initializer_list<const char*> orientations, const char* storyboard = nullptr)
{
    uikit::Value list = uikit::Value::Array();
    for (const char* o : orientations)
        list.Append(uikit::Value::String(o));
    uikit::Value info = uikit::Value::Dictionary();
    info.Set("UISupportedInterfaceOrientations", list);
    // Without a storyboard name the key is left out altogether, so those rows test a missing key
    // and not an empty string.
    if (storyboard != nullptr)
        info.Set("UILaunchStoryboardName", uikit::Value::String(storyboard));
    return info;
}

// In the tables below these four stand for orientations 1, 2, 3 and 4 in this order, so landscape
// right is 3 and landscape left is 4.
const char kPortrait[] = "UIInterfaceOrientationPortrait";
const char kUpsideDown[] = "UIInterfaceOrientationPortraitUpsideDown";
const char kRight[] = "UIInterfaceOrientationLandscapeRight";
const char kLeft[] = "UIInterfaceOrientationLandscapeLeft";
} // namespace

TEST(LaunchImage, FileNamesByDeviceSizeScaleAndOrientation)
{
    LaunchScreenSettings portraitOnly;
    portraitOnly.portrait = true;
    // A copy of the portrait settings with one landscape flag added; landscapeOnly sets the other
    // flag, so between them both landscape flags are seen to allow a landscape name.
    LaunchScreenSettings both = portraitOnly;
    both.landscapeRight = true;
    LaunchScreenSettings landscapeOnly;
    landscapeOnly.landscapeLeft = true;

    const struct
    {
        const char* name;
        int32_t idiom;
        // The scale in the name is not always the one given: a 667-point phone at 3 still gets
        // @2x, a tablet at 3 is held to @2x, and a scale of 1 adds no suffix.
        double width, height, scale;
        bool os7, rotating;
        // Shows up in the name only in rows that rotate, where 1 and 2 read Portrait and 3 reads
        // Landscape. If the settings don't support the side asked for, the supported one is named
        // instead.
        int32_t orientation;
        LaunchScreenSettings settings;
        // Built from parts in a fixed order. A rotating 414 by 736 phone at scale 3 in orientation
        // 1 gives LaunchImage, -800, -Portrait, -736h and @3x. Tablets have no height part and end
        // in ~ipad, and before 7 the number is left out.
        const char* expected;
    } cases[] = {
        {"zoomed 667-point phone", uikit::kIdiomPhone, 375, 667, 3, true, false, 1, portraitOnly,
         "LaunchImage-800-667h@2x"},
        {"568-point phone on 7", uikit::kIdiomPhone, 320, 568, 2, true, false, 1, portraitOnly,
         "LaunchImage-700-568h@2x"},
        {"tablet, rotating, landscape", uikit::kIdiomPad, 1024, 768, 2, true, true, 3, both,
         "LaunchImage-700-Landscape@2x~ipad"},
        {"667-point phone at 2", uikit::kIdiomPhone, 375, 667, 2, true, false, 1, portraitOnly,
         "LaunchImage-800-667h@2x"},
        {"736-point phone rotates", uikit::kIdiomPhone, 414, 736, 3, true, true, 1, both,
         "LaunchImage-800-Portrait-736h@3x"},
        {"736 sideways keeps its height part", uikit::kIdiomPhone, 736, 414, 3, true, true, 3, both,
         "LaunchImage-800-Landscape-736h@3x"},
        {"480-point phone before 7", uikit::kIdiomPhone, 320, 480, 1, false, false, 1, portraitOnly, "LaunchImage"},
        {"tablet scale limited to 2", uikit::kIdiomPad, 1024, 768, 3, true, true, 1, both,
         "LaunchImage-700-Portrait@2x~ipad"},
        {"tablet at 1 before 7", uikit::kIdiomPad, 1024, 768, 1, false, true, 2, both, "LaunchImage-Portrait~ipad"},
        {"landscape asked, none supported", uikit::kIdiomPad, 1024, 768, 2, true, true, 3, portraitOnly,
         "LaunchImage-700-Portrait@2x~ipad"},
        {"portrait asked, only landscape", uikit::kIdiomPad, 768, 1024, 2, true, true, 1, landscapeOnly,
         "LaunchImage-700-Landscape@2x~ipad"},
        {"a 568 width counts too", uikit::kIdiomPhone, 568, 320, 2, true, false, 3, portraitOnly,
         "LaunchImage-700-568h@2x"},
    };
    for (const auto& c : cases)
    {
        LaunchImageQuery query;
        query.idiom = c.idiom;
        query.screen = uikit::Size{c.width, c.height};
        query.scale = c.scale;
        query.osAtLeast7 = c.os7;
        query.orientation = c.orientation;
        query.settings = c.settings;
        // Has to come after the settings are copied in, because that assignment overwrites the
        // rotating flag with the copied one.
        query.settings.rotating = c.rotating;
        EXPECT_EQ(c.expected, LaunchImageFileName(query)) << c.name;
    }
}

TEST(LaunchScreenSettings, RotationStoryboardAndTheFixedOrientation)
{
    // A size that does not rotate, so rows using it on a phone expect one fixed orientation.
    const uikit::Size phone{320, 568};
    const struct
    {
        const char* name;
        uikit::Value info;
        int32_t idiom;
        uikit::Size screen;
        bool os8;
        bool rotating, storyboard;
        // Stays 1 unless the storyboard is used and only landscape is listed; then it is 3 if
        // landscape right is listed, otherwise 4.
        int32_t fixed;
        // One bit for each supported orientation, 1 shifted left by its number: portrait is 2,
        // upside down 4, landscape right 8, landscape left 16. A tablet listing portrait and
        // landscape right gives 2 | 8, while a fixed phone listing both landscapes with the
        // storyboard keeps only 8.
        uint32_t mask;
    } cases[] = {
        {"tablets rotate", Info({kPortrait, kRight}), uikit::kIdiomPad, {768, 1024}, true, true, false, 1, 2 | 8},
        {"736-point phones rotate", Info({kPortrait}), uikit::kIdiomPhone, {414, 736}, true, true, false, 1, 2},
        {"a fixed phone with portrait drops landscape", Info({kPortrait, kRight, kLeft}), uikit::kIdiomPhone, phone,
         true, false, false, 1, 2},
        {"only landscape with the storyboard: 3", Info({kRight, kLeft}, "LaunchScreen-iPhone"), uikit::kIdiomPhone,
         phone, true, false, true, 3, 8},
        {"only landscape left with the storyboard: 4", Info({kLeft}, "LaunchScreen-iPhone"), uikit::kIdiomPhone, phone,
         true, false, true, 4, 16},
        {"only landscape without the storyboard: 1", Info({kLeft}), uikit::kIdiomPhone, phone, true, false, false, 1,
         16},
        {"the storyboard needs 8", Info({kRight}, "LaunchScreen-iPhone"), uikit::kIdiomPhone, phone, false, false,
         false, 1, 8},
        {"the phone's storyboard name only on phones",
         Info({kPortrait}, "LaunchScreen-iPhone"),
         uikit::kIdiomPad,
         {768, 1024},
         true,
         true,
         false,
         1,
         2},
        {"the tablet's name on tablets",
         Info({kUpsideDown}, "LaunchScreen-iPad"),
         uikit::kIdiomPad,
         {768, 1024},
         true,
         true,
         true,
         1,
         4},
        {"a wrong type of list reads as none", uikit::Value::Dictionary(), uikit::kIdiomPhone, phone, true, false,
         false, 1, 0},
    };
    for (const auto& c : cases)
    {
        // With no orientation list in the dictionary the mask is 0, yet the fixed orientation is
        // still 1.
        const LaunchScreenSettings s = ComputeLaunchScreenSettings(c.info, c.idiom, c.screen, c.os8);
        EXPECT_EQ(c.rotating, s.rotating) << c.name;
        EXPECT_EQ(c.storyboard, s.useStoryboard) << c.name;
        EXPECT_EQ(c.fixed, s.fixedOrientation) << c.name;
        EXPECT_EQ(c.mask, s.SupportedMask()) << c.name;
    }
}

TEST(ActivityIndicator, OnlyForAStyleOfZeroOrMoreAndOneAtATime)
{
    auto parent = std::make_shared<uikit::View>(uikit::Rect{{0, 0}, {200, 100}});
    // A negative style means no indicator: nothing is created and the parent gets no subview.
    ShowActivityIndicator(parent.get(), -1);
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());
    EXPECT_TRUE(parent->Subviews().empty());

    ShowActivityIndicator(parent.get(), 2);
    ActivityIndicator* indicator = ActivityIndicator::Instance();
    ASSERT_NE(nullptr, indicator);
    EXPECT_EQ(2, indicator->Style());
    EXPECT_TRUE(indicator->IsAnimating());
    // A different style is passed on purpose: the running indicator must be kept, not replaced or
    // joined by another.
    ShowActivityIndicator(parent.get(), 0);
    EXPECT_EQ(indicator, ActivityIndicator::Instance()) << "a second show keeps the first";
    ASSERT_EQ(1u, parent->Subviews().size());

    // Layout runs before the position is read; the middle of a 200 by 100 parent is (100, 50).
    parent->LayoutIfNeeded();
    EXPECT_EQ((uikit::Point{100, 50}), indicator->Center());

    HideActivityIndicator();
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());
    EXPECT_TRUE(parent->Subviews().empty());
    // Hiding again with nothing shown must simply return.
    HideActivityIndicator();
}
