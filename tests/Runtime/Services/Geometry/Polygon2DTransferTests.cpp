/*
 * Pins down how a polygon is serialized: the exact bytes written, the type tree that describes
 * them, and the state of a polygon after reading them back. The same two-path polygon is the
 * source in both tests. The reading test varies what the target held beforehand and the label the
 * reader allocates under, then edits the result to show that the buffers it received can be
 * replaced.
 */
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Services/Geometry/Polygon2D.h"

#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The paths have different lengths, three points and one, so mixed-up counts or swapped paths
// cannot pass unnoticed.
Polygon2D MakeTwoPathPolygon()
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetPathCount(2);
    polygon.SetPath(0, Polygon2D::TPath({Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6)}, kMemDefault));
    polygon.SetPath(1, Polygon2D::TPath({Vector2f(-1, -2)}, kMemDefault));
    return polygon;
}

TEST(Polygon2DTransfer, StreamAndTypeTree)
{
    Polygon2D polygon = MakeTwoPathPolygon();
    dynamic_array<uint8_t> bytes = WriteToBytes(polygon);
    Bytes expected;
    // The path count comes first, then for each path its point count and its x, y pairs. Nothing
    // else is written, neither a label nor a total: 11 values of four bytes make 44 bytes.
    expected.U32(2).U32(3).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).U32(1).F32(-1).F32(-2);
    EXPECT_EQ(ToVector(bytes), expected.data);

    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions, &polygon, sizeof(polygon));
    builder.Transfer(polygon, "Base");
    std::vector<std::string> rows;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        TypeTreeCursor cursor(&tree, static_cast<int32_t>(i));
        // Each node is flattened to its level, name and type, so the tree's nesting can be
        // compared as a plain list of strings.
        rows.push_back(std::to_string(cursor.Node().m_Level) + " " + cursor.Name() + " " + cursor.Type());
    }
    // Each array is described by a size and a single data element, whatever it holds, so the
    // polygon's two paths and four points do not repeat any rows. The outer element is itself a
    // vector, which is why the Array and size rows appear again two levels deeper.
    EXPECT_EQ(rows, (std::vector<std::string>{"0 Base Polygon2D", "1 m_Paths vector", "2 Array Array", "3 size int",
                                              "3 data vector", "4 Array Array", "5 size int", "5 data Vector2f",
                                              "6 x float", "6 y float"}));
}

// Whatever the polygon held before, and whatever label the reader fills new
// arrays under, every path ends under the polygon's label.
TEST(Polygon2DTransfer, ReadPathsTakeThePolygonsLabel)
{
    struct Case
    {
        const char* name;
        int existingPaths;
        MemLabel readerLabel;
    };
    // Two paths are stored, so 0, 4 and 1 existing paths cover filling from nothing, shrinking and
    // growing. The last case has equal labels on both sides, where no change of label is needed.
    const Case cases[] = {
        {"empty polygon", 0, kMemDynamicArray},
        {"more paths than stored", 4, kMemDynamicArray},
        {"fewer paths than stored", 1, kMemDynamicArray},
        {"reader under the polygon's label", 0, kMemPhysics2D},
    };
    Polygon2D source = MakeTwoPathPolygon();
    dynamic_array<uint8_t> bytes = WriteToBytes(source);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Polygon2D read(kMemPhysics2D);
        read.SetPathCount(c.existingPaths);
        // The old points differ from the stored ones in value and number, so anything left over
        // from before the read would show up in the comparison.
        for (int i = 0; i < c.existingPaths; ++i)
            read.SetPath(i, Polygon2D::TPath({Vector2f(9, 9), Vector2f(8, 8)}, kMemDefault));

        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader(kNoTransferOptions, 0, c.readerLabel);
        // The cache reader must be opened on the bytes before Transfer and closed after it. End
        // returns the position reached, and its match with the size shows that the read consumed
        // the whole stream.
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        read.Transfer(reader);
        EXPECT_EQ(reader.GetCacheReader().End(), bytes.size());

        EXPECT_EQ(read.GetMemoryLabel(), kMemPhysics2D);
        ASSERT_EQ(read.GetPathCount(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(read.GetPath(i).get_memory_label(), kMemPhysics2D) << "path " << i;
            // Equal sizes are asserted first because the loop below uses one index for both paths.
            ASSERT_EQ(read.GetPath(i).size(), source.GetPath(i).size());
            for (size_t k = 0; k < read.GetPath(i).size(); ++k)
                EXPECT_EQ(read.GetPath(i)[k], source.GetPath(i)[k]);
        }
        // Later edits free and replace the read buffers under that label.
        read.SetPath(0, Polygon2D::TPath({Vector2f(0, 1)}, kMemDefault));
        read.SetPathCount(1);
        // Path 0 went from three points to one, and path 1 was dropped with its single point, so
        // one point is left.
        EXPECT_EQ(read.GetTotalPointCount(), 1u);
    }
}
} // namespace
