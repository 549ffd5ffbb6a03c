/*
 * Checks how a property sheet merges queued properties into its lists, where names and descriptors
 * sit in parallel and are grouped by kind. Each test fills the sheet through the ordinary setters,
 * queues more with AddPendingProperty, calls ApplyPendingProperties and compares the kind
 * boundaries and entry order. The fixture's small readers copy the sheet's lists into vectors, so
 * a snapshot taken before the merge stays valid after it.
 */
#include "Runtime/Shaders/BatchedPropertySheet.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

class BatchedPropertySheetTest : public TextureTest
{
protected:
    // The loop includes kShaderPropertyKindCount itself: that last start is the end of the last
    // kind, so kind k owns the entries from start k up to start k + 1.
    std::vector<int32_t> KindStarts() const
    {
        std::vector<int32_t> starts;
        for (int kind = 0; kind <= kShaderPropertyKindCount; ++kind)
            starts.push_back(sheet.GetKindStart(kind));
        return starts;
    }
    std::vector<int32_t> Names() const { return {sheet.GetNames().begin(), sheet.GetNames().end()}; }
    std::vector<uint32_t> Descriptors() const { return {sheet.GetDescriptors().begin(), sheet.GetDescriptors().end()}; }

    BatchedPropertySheet sheet{kMemShader};
};

TEST_F(BatchedPropertySheetTest, PendingEntriesFollowTheOldOnesOfTheirKind)
{
    const FastPropertyName a = Name("_BatchA"), b = Name("_BatchB"), v = Name("_BatchV"), t = Name("_BatchT");
    sheet.SetFloat(a, 1.0f);
    sheet.SetFloat(b, 2.0f);
    sheet.SetVector(v, Vector4f(1, 2, 3, 4));
    sheet.SetTextureWithId(TexturePropertyNames(t), TextureID(3), kTexDim2D, 0);
    // Two floats, one vector, no matrix and one texture: the floats take 0 and 1, the vector 2,
    // the matrix range is empty at 3, and the texture sits at 3.
    ASSERT_EQ(KindStarts(), (std::vector<int32_t>{0, 2, 3, 3, 4, 4}));
    const std::vector<uint32_t> old = Descriptors();

    // Queued matrix first, float second, so the merged order must come from the kind and not from
    // the order of queueing.
    sheet.AddPendingProperty(kShaderParamMatrix, 901, 0xAAu);
    sheet.AddPendingProperty(kShaderParamFloat, 900, 0xBBu);
    sheet.ApplyPendingProperties();
    EXPECT_EQ(KindStarts(), (std::vector<int32_t>{0, 3, 4, 5, 6, 6}));
    EXPECT_EQ(Names(), (std::vector<int32_t>{a.index, b.index, 900, v.index, 901, t.index}));
    EXPECT_EQ(Descriptors(), (std::vector<uint32_t>{old[0], old[1], 0xBBu, old[2], 0xAAu, old[3]}));
    EXPECT_EQ(sheet.GetPendingCount(), 0u);
    // The entries moved with their values: lookups find them where they are now.
    EXPECT_EQ(sheet.FindProperty(v, kShaderParamVector), 3);
    EXPECT_EQ(sheet.GetVector(3), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(sheet.FindProperty(t, kShaderParamTexture), 5);
}

TEST_F(BatchedPropertySheetTest, SeveralOfOneKindKeepTheirOrderAndAnEmptyListChangesNothing)
{
    sheet.ApplyPendingProperties();
    EXPECT_EQ(KindStarts(), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Names().empty());

    const FastPropertyName m = Name("_BatchM");
    sheet.SetMatrix(m, Matrix4x4f());
    // Names 800 to 802 are vectors and land before the existing matrix, moving it from index 0 to
    // 3.
    for (int32_t i = 0; i < 3; ++i)
        sheet.AddPendingProperty(kShaderParamVector, 800 + i, uint32_t(i));
    sheet.AddPendingProperty(kShaderParamMatrix, 810, 10u);
    sheet.ApplyPendingProperties();
    EXPECT_EQ(KindStarts(), (std::vector<int32_t>{0, 0, 3, 5, 5, 5}));
    EXPECT_EQ(Names(), (std::vector<int32_t>{800, 801, 802, m.index, 810}));

    // The second call finds the queue empty; entries merged twice would make more than five names.
    sheet.ApplyPendingProperties();
    EXPECT_EQ(KindStarts(), (std::vector<int32_t>{0, 0, 3, 5, 5, 5}));
    EXPECT_EQ(Names().size(), 5u);
}

TEST_F(BatchedPropertySheetTest, APendingTextureIsRefusedAndNothingChanges)
{
    LogCapture capture;
    sheet.SetFloat(Name("_BatchF"), 1.0f);
    // Kind 3 in the expected message is the texture kind; the float set before must stay the only
    // entry.
    sheet.AddPendingProperty(kShaderParamTexture, 700, 0u);
    sheet.ApplyPendingProperties();
    EXPECT_EQ(KindStarts(), (std::vector<int32_t>{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Names().size(), 1u);
    EXPECT_NE(capture.Text().find("a pending property of kind 3 is refused"), std::string::npos);
}
} // namespace
