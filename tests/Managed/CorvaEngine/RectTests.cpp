/*
 * Checks the managed Rect value type and the RectOffset class. Rect holds a corner and a size, and
 * its tests fix the edge rules, the derived values and how equality and hash treat the fields.
 * RectOffset is a handle over a native record reached through m_Ptr; its two tests tell a record
 * it owns, which the finalizer frees, from one that belongs to a style, which the finalizer leaves
 * alone.
 */
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

namespace CorvaEngineTests
{
namespace
{
using CorvaEngine::Rect;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Rect, ContainsIsHalfOpen)
{
    struct Case
    {
        Rect rect;
        Vector2 point;
        bool inside;
    };
    // The lower edges belong to the rect and the upper ones do not, so of two rects side by side
    // only one contains a point on the shared edge.
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0}, true},        {{0, 0, 10, 10}, {9.999f, 9.999f}, true},
        {{0, 0, 10, 10}, {10, 5}, false},      {{0, 0, 10, 10}, {5, 10}, false},
        {{0, 0, 10, 10}, {-0.001f, 5}, false}, {{10, 0, -10, 10}, {5, 5}, false}, // negative width: nothing
        {{0, 10, 10, -10}, {5, 5}, false},                                        // negative height: nothing
        {{kNaN, 0, 10, 10}, {5, 5}, false},                                       // NaN: nothing
        {{0, 0, 10, 10}, {kNaN, 5}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(c.rect.Contains(c.point), c.inside);
        // The z of a Vector3 is ignored.
        EXPECT_EQ(c.rect.Contains(Vector3(c.point.x, c.point.y, 1e30f)), c.inside);
    }
}

TEST(Rect, MinMaxAndDerivedValues)
{
    // The corners are not sorted: width is 1 - 5 = -4, and xMax is still 5 + -4 = 1.
    const Rect reversed = Rect::MinMaxRect(5, 5, 1, 1);
    EXPECT_EQ(reversed.width, -4.0f);
    EXPECT_EQ(reversed.height, -4.0f);
    EXPECT_EQ(reversed.get_xMax(), 1.0f);

    const Rect r(1, 2, 4, 6);
    EXPECT_EQ(r.get_xMax(), 5.0f);
    EXPECT_EQ(r.get_yMax(), 8.0f);
    EXPECT_TRUE(r.get_center().ComponentsEqual(Vector2(3, 5)));
    EXPECT_TRUE(r.get_size().ComponentsEqual(Vector2(4, 6)));
    EXPECT_TRUE(Rect(r) == r);
}

TEST(Rect, EqualityRulesAndHashFieldOrder)
{
    const Rect withNaN(0, kNaN, 1, 1);
    // The == operator follows float rules, where NaN differs from itself; Equals below treats it
    // as equal.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN != withNaN);
    EXPECT_TRUE(withNaN.Equals(Boxed(withNaN)));
    EXPECT_FALSE(Rect(0, 0, 1, 1).Equals(Boxed(Vector2(0, 0))));
    // Plain comparison has no tolerance, unlike the vectors.
    EXPECT_FALSE(Rect(0, 0, 1, 1) == Rect(0, 0, 1, 1.000001f));

    // h(x) ^ h(width) << 2 ^ h(y) >> 2 ^ h(height) >> 1.
    EXPECT_EQ(uint32_t(Rect(1, -2, 3, -4).GetHashCode()), 0x2EC00000u);
    EXPECT_NE(Rect(1, 3, -2, -4).GetHashCode(), Rect(1, -2, 3, -4).GetHashCode());

    EXPECT_EQ(Text(Rect(1, -2, 3.5f, 0).ToString()), "(x:1.00, y:-2.00, width:3.50, height:0.00)");
}

TEST(RectOffset, OwnRecordStartsAtZeroAndIsFreedByTheFinalizer)
{
    CorvaEngine::RectOffset* offset = CorvaEngine::RectOffset::New();
    EXPECT_EQ(offset->get_left(), 0);
    EXPECT_EQ(offset->get_bottom(), 0);
    EXPECT_EQ(offset->get_horizontal(), 0);
    offset->set_left(3);
    offset->set_right(4);
    offset->set_top(1);
    offset->set_bottom(-6);
    EXPECT_EQ(offset->get_horizontal(), 7);
    EXPECT_EQ(offset->get_vertical(), -5);
    EXPECT_EQ(Text(offset->ToString()), "RectOffset (l:3 r:4 t:1 b:-6)");

    CorvaEngine::RectOffset::Finalize(offset);
    // The cleared pointer is what makes a later access raise instead of reading freed memory.
    EXPECT_EQ(offset->m_Ptr.value, nullptr);
    const Raised raised = RaisedBy([&] { offset->get_left(); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(raised.message, "GetRef");
}

TEST(RectOffset, AStylesInsetIsNeverFreedHere)
{
    // The style owns the record; here it lives on the stack, so freeing it
    // would be caught.
    RectOffsetRecord inset{1, 2, 3, 4};
    // Construct is called by hand here, since RectOffset::New would make a record of its own.
    auto* offset = static_cast<CorvaEngine::RectOffset*>(CorvaEngine::RectOffset::StaticClass()->New());
    System::Object* style = System::String::New("style");
    offset->Construct(style, System::IntPtr{&inset});
    EXPECT_EQ(offset->get_vertical(), 7);
    offset->set_top(9);
    // The setter writes straight into the style's record; no copy is kept.
    EXPECT_EQ(inset.top, 9);
    CorvaEngine::RectOffset::Finalize(offset);
    EXPECT_EQ(offset->m_Ptr.value, &inset);
    EXPECT_EQ(offset->get_left(), 1);
}
} // namespace
} // namespace CorvaEngineTests
