/*
 * Tests a property sheet kept in temporary memory and the scope object that provides one for a
 * device. A scope's sheet is filled through GetSheet; ApplyDynamicPropertySheet passes it to the
 * device if it holds a value or an extra entry, and then clears it. SetBuiltinVector leaves the
 * sheet alone and writes to the device's cached state. A recording device keeps the calls so that
 * the tests can count them.
 */
#include "Runtime/GI/DynamicPropertySheet.h"

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

namespace
{
class DynamicPropertySheetTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
    RecordingGfxDevice device;
};
} // namespace

TEST_F(DynamicPropertySheetTest, StartsEmptyInTemporaryMemory)
{
    DynamicPropertySheet sheet;
    EXPECT_EQ(sheet.GetMemoryLabel(), kMemTempAlloc);
    EXPECT_EQ(sheet.GetRefCount(), 1);
    EXPECT_FALSE(sheet.HasDynamicEntries());
    EXPECT_EQ(sheet.GetExtraEntries().get_memory_label(), kMemTempAlloc);
    sheet.GetExtraEntries().push_back(1);
    EXPECT_TRUE(sheet.HasDynamicEntries());
}

TEST_F(DynamicPropertySheetTest, OnlySheetsHoldingSomethingAreApplied)
{
    FastPropertyName name;
    name.Init("_PerDraw");
    struct Case
    {
        bool value;
        bool extra;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
    {
        SCOPED_TRACE(testing::Message() << c.value << c.extra);
        // The device is shared by the four cases, so calls left over from one would be counted in
        // the next.
        device.calls.clear();
        DynamicPropertySheetScope scope(device);
        if (c.value)
            scope.GetSheet().SetFloat(name, 2.0f);
        if (c.extra)
            scope.GetSheet().GetExtraEntries().push_back(7);
        ApplyDynamicPropertySheet(scope);
        bool applied = c.value || c.extra;
        EXPECT_EQ(device.CountOf("SetShaderPropertiesCopied"), applied ? 1u : 0u);
        if (applied)
        {
            EXPECT_EQ(device.calls.back(), gfxrecord::Call("SetShaderPropertiesCopied", scope.GetSheet()));
        }
        // Cleared after it was handed over.
        EXPECT_TRUE(scope.GetSheet().GetNames().empty());
        EXPECT_FALSE(scope.GetSheet().HasDynamicEntries());
    }
}

TEST_F(DynamicPropertySheetTest, ABorrowedExtraBufferIsNotFreed)
{
    // Under AddressSanitizer a free of the stack buffer would be reported.
    uint8_t borrowed[16] = {1, 2, 3};
    {
        DynamicPropertySheet sheet;
        // Size 3 and capacity 16: the sheet counts as holding entries although it does not own
        // their memory.
        sheet.GetExtraEntries().assign_external(borrowed, 3, sizeof(borrowed));
        EXPECT_FALSE(sheet.GetExtraEntries().owns_data());
        EXPECT_TRUE(sheet.HasDynamicEntries());
    }
    EXPECT_EQ(borrowed[2], 3);
}

TEST_F(DynamicPropertySheetTest, BuiltinVectorsGoToTheDevice)
{
    int index = -1;
    ASSERT_TRUE(FindVectorParam("corva_LightmapST", index));
    DynamicPropertySheetScope scope(device);
    // Zeroed after the scope is made, so the check below counts just the one change that
    // SetBuiltinVector causes.
    device.MutableCachedState().builtinParamsChanged = 0;
    scope.SetBuiltinVector(index, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(device.GetCachedState().builtinVectors[index], Vector4f(1, 2, 3, 4));
    EXPECT_EQ(device.GetCachedState().builtinParamsChanged, 1);
    EXPECT_TRUE(scope.GetSheet().GetNames().empty());
}
