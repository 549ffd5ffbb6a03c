/*
 * Checks GPU instancing from the layout of a pass to the draws that reach the device. A test gets
 * an InstancingLayout from ComputeInstancingLayout or fills one by hand, runs a draw function over
 * nodes or a matrix array, then reads what the device kept: the draw ranges, and copies of the
 * property sheets in the order they were handed over. Sheets are found by their position in that
 * order, so a change in which sheets are set, or when, moves the indices used here. Set-up calls
 * gather in a global list that SetUp empties.
 */
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GpuInstancing.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Keeps a copy of every sheet the device is handed, in order.
class SheetKeepingDevice : public RecordingGfxDevice
{
public:
    // One sheet as handed over: shared tells which of the two setters got it, and sheet is a copy
    // on which this device holds a reference until its destructor releases it.
    struct Handed
    {
        bool shared;
        ShaderPropertySheet* sheet;
    };
    std::vector<Handed> sheets;

    ~SheetKeepingDevice() override
    {
        for (Handed& handed : sheets)
            handed.sheet->Release();
    }
    // Keeps the sheet as shared, then lets the base go on. The base calls the copied setter from
    // inside this call, and without m_InShared the same sheet would be kept twice and shift the
    // later indices.
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override
    {
        Keep(true, properties);
        // The base hands a shared sheet on as a copied one.
        m_InShared = true;
        RecordingGfxDevice::SetShaderPropertiesShared(properties);
        m_InShared = false;
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override
    {
        // Kept when the drawing code called this setter itself, not when the call comes from the
        // base's shared setter.
        if (!m_InShared)
            Keep(false, properties);
        RecordingGfxDevice::SetShaderPropertiesCopied(properties);
    }

private:
    bool m_InShared = false;
    // The copy is made during the call, so a test can look at it after the draw whatever has
    // become of the caller's sheet.
    void Keep(bool shared, const ShaderPropertySheet& properties)
    {
        sheets.push_back(Handed{shared, CORVA_NEW(ShaderPropertySheet, kMemTest)(kMemTest, properties)});
    }
};

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// The floats of a property's values, empty when the sheet lacks it.
std::vector<float> Floats(const ShaderPropertySheet& sheet, const char* name, ShaderPropertyKind kind)
{
    // Name and kind must both match: a property stored under another kind counts as missing and
    // gives an empty vector.
    const int index = sheet.FindProperty(Name(name), kind);
    if (index < 0)
        return {};
    const uint32_t descriptor = sheet.GetDescriptor(index);
    // Floats in one element: 1 for a float, 4 for a vector, and 16 for whatever else is passed,
    // which the tests use for matrices.
    const size_t perElement = kind == kShaderParamFloat ? 1 : kind == kShaderParamVector ? 4 : 16;
    // The descriptor holds the element count and the place of the values. An array of 250
    // matrices, for example, gives 250 × 16 = 4000 floats.
    std::vector<float> values(size_t(ShaderPropertySheet::GetDescriptorCount(descriptor)) * perElement);
    std::memcpy(values.data(), sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(descriptor),
                values.size() * 4);
    return values;
}

// The translation goes in the fourth column. In the flat floats of a sheet the matrix lies column
// by column, so x is found at entry 12 and y at entry 13.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// Global because RecordSetup is a free function and cannot reach the fixture.
std::vector<uint32_t> g_SetupValues;

// Notes the value of the batch entry it was called for. Returning false makes the drawing code
// leave out that range, with its base instance sheet, and go on.
bool RecordSetup(const void*, InstancedDrawArgs&, uint32_t value)
{
    g_SetupValues.push_back(value);
    // Value 99 is a draw that cannot be made.
    return value != 99;
}

class GpuInstancingTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void SetUp() override { g_SetupValues.clear(); }
    // The capabilities are global and one test changes them, so they are put back to a new state
    // for the next. The default sheet is released here so that a test that stops at a failed
    // ASSERT does not leak it.
    void TearDown() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        if (defaults != nullptr)
            defaults->Release();
    }

    // Layout of a pass whose vertex program has an instancing buffer with
    // the given parameters, and a global "_Tint".
    static void AddInstancingBuffer(GpuProgramParameters& parameters)
    {
        GpuProgramParameters::ConstantBuffer buffer;
        buffer.kind = GpuProgramParameters::kConstantBufferInstancing;
        // Pushed first, it is buffer 0, the number the instanced parameters give as their last
        // argument.
        parameters.m_ConstantBuffers.push_back(buffer);
    }

    std::vector<float> InstanceArray(size_t sheetIndex, const char* name, ShaderPropertyKind kind) const
    {
        // at() throws when fewer sheets were handed over than expected, which fails the test
        // instead of reading past the end.
        return Floats(*device.sheets.at(sheetIndex).sheet, name, kind);
    }

    SheetKeepingDevice device;
    // Declared after device, so it is destroyed before it and the installed pointer does not
    // outlive the device.
    ScopedGfxDevice installed{&device};
    ShaderPropertySheet* defaults = nullptr;
};

TEST_F(GpuInstancingTest, TheLayoutTakesTheSmallestArrayAndSortsItsProperties)
{
    GpuProgramParameters vertex;
    AddInstancingBuffer(vertex);
    // The third argument is the array size. Here the sizes are 500, 250, 250 and 250, so a batch
    // can hold no more than 250 instances.
    vertex.AddVectorParam("_Color", 0, 500, 0, 4, 0);
    vertex.AddVectorParam("_Glossiness", 1, 250, 0, 1, 0);
    vertex.AddMatrixParam("corva_ObjectToWorldArray", 2, 250, 0, 4, 4, 0);
    vertex.AddVectorParam("corva_LODFadeArray", 3, 250, 0, 1, 0);
    // Read without instancing: a global and an ordinary buffer's value, one of them also instanced.
    vertex.AddVectorParam("_Tint", 4, 0, 0, 4, -1);
    GpuProgramParameters fragment;
    fragment.m_ConstantBuffers.push_back(GpuProgramParameters::ConstantBuffer());
    // The fragment stage reads "_Color" from an ordinary buffer. The property must still be listed
    // once, as the instanced vector that the vertex stage makes it.
    fragment.AddVectorParam("_Color", 0, 0, 0, 4, 0);
    const GpuProgramParameters* stages[kShaderStageCount] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};

    InstancingLayout layout;
    ComputeInstancingLayout(layout, stages);
    EXPECT_EQ(layout.maxInstances, 250u);
    EXPECT_EQ(layout.builtinMask, kInstancingLODFade | kInstancingObjectToWorld);
    // Two properties and two built-in arrays are instanced. The built-in ones show in builtinMask
    // and not in the property list, while "_Tint" is listed but not counted.
    EXPECT_EQ(layout.instancedPropertyCount, 4u);
    // "_Color" takes 16 bytes, "_Glossiness" and the LOD fade 4 each, and the matrix 64: 88 in
    // all.
    EXPECT_EQ(layout.bytesPerInstance, 16u + 4u + 4u + 64u);
    std::vector<std::pair<int32_t, int32_t>> expected = {{Name("_Color").index, kInstancedVector},
                                                         {Name("_Glossiness").index, kInstancedFloat},
                                                         {Name("_Tint").index, kInstancedNone}};
    // The indices behind the names are known only at run time, so the expected list is sorted the
    // same way as the layout's instead of being written down in order.
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<int32_t, int32_t>> actual;
    for (const InstancedProperty& property : layout.properties)
        actual.emplace_back(property.nameID, property.kind);
    EXPECT_EQ(actual, expected);

    // Without instanced parameters the pass is not instanced.
    const GpuProgramParameters* plain[kShaderStageCount] = {nullptr, nullptr, &fragment, nullptr, nullptr, nullptr};
    // The layout of the first half is used again on purpose: its old maximum, mask and count must
    // be cleared, not kept.
    ComputeInstancingLayout(layout, plain);
    EXPECT_EQ(layout.maxInstances, 0u);
    EXPECT_EQ(layout.builtinMask, 0u);
    EXPECT_EQ(layout.instancedPropertyCount, 0u);
}

TEST_F(GpuInstancingTest, OnlySheetsOfSingleMatchingValuesAreInstancingCompatible)
{
    InstancingLayout layout;
    layout.maxInstances = 10;
    layout.properties.push_back(InstancedProperty{Name("_Color").index, kInstancedVector});
    layout.properties.push_back(InstancedProperty{Name("_Tint").index, kInstancedNone});
    // A layout filled by hand has to keep the order by nameID that ComputeInstancingLayout
    // produces.
    std::sort(layout.properties.begin(), layout.properties.end(),
              [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID < b.nameID; });

    struct Case
    {
        const char* name;
        void (*fill)(ShaderPropertySheet& sheet);
        bool compatible;
    };
    // A single value the pass does not read does no harm, but an array or a texture rules the
    // sheet out even under a name the layout does not list.
    const Case cases[] = {
        {"empty", [](ShaderPropertySheet&) {}, true},
        {"matching vector", [](ShaderPropertySheet& s) { s.SetVector(Name("_Color"), Vector4f(1, 2, 3, 4)); }, true},
        {"name the pass does not read", [](ShaderPropertySheet& s) { s.SetFloat(Name("_Unread"), 1.0f); }, true},
        {"other kind", [](ShaderPropertySheet& s) { s.SetFloat(Name("_Color"), 1.0f); }, false},
        {"read but not instanced", [](ShaderPropertySheet& s) { s.SetVector(Name("_Tint"), Vector4f()); }, false},
        {"array", [](ShaderPropertySheet& s) { s.AddArrayProperty(Name("_Unread"), kShaderParamFloat, 2); }, false},
        {"texture", [](ShaderPropertySheet& s) { s.AddTextureProperty(TexturePropertyNames(Name("_MainTex"))); },
         false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ShaderPropertySheet sheet(kMemTest);
        test.fill(sheet);
        EXPECT_EQ(IsSheetInstancingCompatible(layout, sheet), test.compatible);
    }
}

TEST_F(GpuInstancingTest, LODFadeValues)
{
    // The results are steps of 1/16, rounded down, with the sign dropped and 15/16 as the top. So
    // 0.99 × 16 = 15.84 gives 15/16 = 0.9375, 1.0 is held to the same step, and 0.03 × 16 = 0.48
    // gives 0.
    const std::pair<float, float> cases[] = {{0.5f, 0.5f}, {0.99f, 0.9375f}, {-0.25f, 0.25f},
                                             {0.0f, 0.0f}, {1.0f, 0.9375f},  {0.03f, 0.0f}};
    for (const auto& [fade, expected] : cases)
        EXPECT_EQ(InstancingLODFadeValue(fade), expected) << fade;
}

TEST_F(GpuInstancingTest, TheSupportFlagFollowsTheCapabilities)
{
    GetGraphicsCaps().shaderCaps |= kShaderCapsInstancing;
    // Changing the capabilities is not enough: the support flag is brought up to date by this
    // callback, so it is invoked after each change.
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Invoke();
    EXPECT_TRUE(IsInstancingSupported());
    GetGraphicsCaps().shaderCaps &= ~kShaderCapsInstancing;
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Invoke();
    EXPECT_FALSE(IsInstancingSupported());
}

TEST_F(GpuInstancingTest, NodesAreDrawnInBatchesOfTheMaximumWithTheirArrays)
{
    InstancingLayout layout;
    layout.maxInstances = 250;
    layout.builtinMask = kInstancingObjectToWorld | kInstancingWorldToObject | kInstancingLODFade;
    std::vector<BatchRenderNode> nodes(600);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].worldMatrix = Translation(float(i), 0, 0);
        nodes[i].lodFade = 0.99f;
    }
    // One node with an odd negative scale stands first; the winding is expected to be set once for
    // the whole run, not once per batch.
    nodes[0].transformType = kTransformOddNegativeScale;
    std::vector<BatchRunEntry> entries;
    // The first member is the index of the node, the second the value handed to the set-up
    // function.
    for (uint32_t i = 0; i < nodes.size(); ++i)
        entries.push_back(BatchRunEntry{i, 3});
    InstancedDrawArgs args;
    DrawInstancedNodes(layout, nodes.data(), entries.data(), uint32_t(entries.size()), args, &RecordSetup);

    EXPECT_EQ(device.CallsNamed({"SetInvertWinding"}), (std::vector<std::string>{"SetInvertWinding true"}));
    // 600 nodes at a maximum of 250 make batches of 250, 250 and 100.
    ASSERT_EQ(device.draws.size(), 3u);
    EXPECT_EQ(device.draws[0].ranges[0].instanceCount, 250u);
    EXPECT_EQ(device.draws[1].ranges[0].instanceCount, 250u);
    EXPECT_EQ(device.draws[2].ranges[0].instanceCount, 100u);
    // One set-up: the key stays the same across the batches.
    EXPECT_EQ(g_SetupValues, (std::vector<uint32_t>{3}));
    // Per batch: the instance sheet (shared), then the base instance sheet (copied).
    ASSERT_EQ(device.sheets.size(), 6u);
    // Batch b has its arrays in sheet 2b and its base instance in sheet 2b + 1.
    for (size_t batch = 0; batch < 3; ++batch)
    {
        SCOPED_TRACE(batch);
        EXPECT_TRUE(device.sheets[2 * batch].shared);
        EXPECT_FALSE(device.sheets[2 * batch + 1].shared);
        // The base is the first instance of the range plus 0.5. It starts again in each batch, so
        // it is 0.5 here and not 250.5 for the second.
        EXPECT_EQ(InstanceArray(2 * batch + 1, "corva_BaseInstanceID", kShaderParamFloat), (std::vector<float>{0.5f}));
        const std::vector<float> matrices = InstanceArray(2 * batch, "corva_ObjectToWorldArray", kShaderParamMatrix);
        const std::vector<float> inverses = InstanceArray(2 * batch, "corva_WorldToObjectArray", kShaderParamMatrix);
        const size_t count = batch == 2 ? 100 : 250;
        ASSERT_EQ(matrices.size(), count * 16);
        ASSERT_EQ(inverses.size(), count * 16);
        // Element k is node 250 × batch + k, its x translation in entry 12.
        EXPECT_EQ(matrices[12], float(250 * batch));
        // In the last batch count is 100, so the final element is node 500 + 99 = 599. The inverse
        // of a translation is the same translation negated.
        EXPECT_EQ(matrices[16 * (count - 1) + 12], float(250 * batch + count - 1));
        EXPECT_EQ(inverses[16 * (count - 1) + 12], -float(250 * batch + count - 1));
        const std::vector<float> fades = InstanceArray(2 * batch, "corva_LODFadeArray", kShaderParamFloat);
        EXPECT_EQ(fades, std::vector<float>(count, 0.9375f));
    }
}

TEST_F(GpuInstancingTest, DrawRangesFollowTheDrawKeyWithinOneInstanceSheet)
{
    InstancingLayout layout;
    layout.maxInstances = 4;
    layout.builtinMask = kInstancingSpriteFlip | kInstancingSpriteColor;
    // Keys A A B B B | B: ranges of 2 and 2 in the first batch of 4, then 1 and 1.
    std::vector<BatchRenderNode> nodes(6);
    // Nodes 0 to 3 fill the first batch, and the key changes between nodes 1 and 2. Nodes 4 and 5
    // share a key, but their entries differ in value, which splits the second batch too.
    const uint32_t keys[6] = {1, 1, 2, 2, 2, 2};
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].drawKey = keys[i];
        nodes[i].spriteFlipX = uint8_t(i & 1);
        nodes[i].spriteFlipY = uint8_t(i == 1);
        nodes[i].spriteColor = ColorRGBAf(float(i), 0.5f, 0.25f, 1.0f);
    }
    // The last entry has another value: a draw that cannot be made.
    std::vector<BatchRunEntry> entries = {{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 99}};
    InstancedDrawArgs args;
    DrawInstancedNodes(layout, nodes.data(), entries.data(), 6, args, &RecordSetup);

    // Four ranges need three set-ups: node 4 has the key and value of node 3, so the second batch
    // begins with the set-up already made.
    EXPECT_EQ(g_SetupValues, (std::vector<uint32_t>{7, 7, 99}));
    ASSERT_EQ(device.draws.size(), 3u);
    EXPECT_EQ(device.draws[0].ranges[0].instanceCount, 2u);
    EXPECT_EQ(device.draws[1].ranges[0].instanceCount, 2u);
    EXPECT_EQ(device.draws[2].ranges[0].instanceCount, 1u);
    // Sheets: batch 1 data, base 0.5, base 2.5; batch 2 data, base 0.5 (the undrawable range sets none).
    ASSERT_EQ(device.sheets.size(), 5u);
    EXPECT_EQ(InstanceArray(1, "corva_BaseInstanceID", kShaderParamFloat), (std::vector<float>{0.5f}));
    // The second range starts at instance 2 of the same arrays, hence 2 + 0.5.
    EXPECT_EQ(InstanceArray(2, "corva_BaseInstanceID", kShaderParamFloat), (std::vector<float>{2.5f}));
    EXPECT_EQ(InstanceArray(4, "corva_BaseInstanceID", kShaderParamFloat), (std::vector<float>{0.5f}));
    // Four floats per node, of which three are compared. Node 0 is not flipped and gives 1, 1;
    // node 1 is flipped both ways and gives -1, -1.
    const std::vector<float> flips = InstanceArray(0, "corva_SpriteFlipArray", kShaderParamVector);
    ASSERT_EQ(flips.size(), 16u);
    EXPECT_EQ(std::vector<float>(flips.begin(), flips.begin() + 3), (std::vector<float>{1, 1, 0}));
    EXPECT_EQ(std::vector<float>(flips.begin() + 4, flips.begin() + 7), (std::vector<float>{-1, -1, 0}));
    // The arrays are filled for the whole batch before its ranges are drawn, so node 5 has its
    // colour here although its draw was left out.
    const std::vector<float> colors = InstanceArray(3, "corva_SpriteRendererColorArray", kShaderParamVector);
    EXPECT_EQ(colors, (std::vector<float>{4, 0.5f, 0.25f, 1, 5, 0.5f, 0.25f, 1}));
}

TEST_F(GpuInstancingTest, OtherPropertiesComeFromTheNodesOrTheDefaults)
{
    InstancingLayout layout;
    layout.maxInstances = 8;
    layout.properties.push_back(InstancedProperty{Name("_Color").index, kInstancedVector});
    layout.properties.push_back(InstancedProperty{Name("_Glossiness").index, kInstancedFloat});
    layout.properties.push_back(InstancedProperty{Name("_Warp").index, kInstancedMatrix});
    std::sort(layout.properties.begin(), layout.properties.end(),
              [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID < b.nameID; });
    // Owned by the fixture and released in TearDown; the layout is given the plain pointer.
    defaults = CORVA_NEW(ShaderPropertySheet, kMemTest)(kMemTest);
    defaults->SetFloat(Name("_Glossiness"), 0.75f);
    defaults->SetVector(Name("_Color"), Vector4f(9, 9, 9, 9));
    layout.defaultSheet = defaults;

    // Nodes 0-1 carry colours; node 2 has a sheet of another layout; node 3 none.
    ShaderPropertySheet first(kMemTest), second(kMemTest), other(kMemTest);
    first.SetVector(Name("_Color"), Vector4f(1, 0, 0, 1));
    second.SetVector(Name("_Color"), Vector4f(0, 1, 0, 1));
    // Put in before "_Color" so that the colour does not stand where it does in the other two
    // sheets: a place remembered from one node's sheet must not be used blindly for the next.
    other.SetFloat(Name("_Unrelated"), 3.0f);
    other.SetVector(Name("_Color"), Vector4f(0, 0, 1, 1));
    std::vector<BatchRenderNode> nodes(4);
    nodes[0].propertyBlock = &first;
    nodes[1].propertyBlock = &second;
    nodes[2].propertyBlock = &other;
    std::vector<BatchRunEntry> entries = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    InstancedDrawArgs args;
    // No set-up function is given here, and the draw is still made.
    DrawInstancedNodes(layout, nodes.data(), entries.data(), 4, args, nullptr);

    ASSERT_EQ(device.draws.size(), 1u);
    // One colour per node, in node order: three from the nodes' own sheets, and the default of
    // nines for node 3.
    EXPECT_EQ(InstanceArray(0, "_Color", kShaderParamVector),
              (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 9, 9, 9, 9}));
    EXPECT_EQ(InstanceArray(0, "_Glossiness", kShaderParamFloat), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f}));
    // Neither the nodes nor the defaults hold it: zeros, all sixteen of each matrix.
    EXPECT_EQ(InstanceArray(0, "_Warp", kShaderParamMatrix), std::vector<float>(64, 0.0f));
}

TEST_F(GpuInstancingTest, MatricesAreDrawnInBatchesFromTheGivenSheet)
{
    InstancingLayout layout;
    layout.maxInstances = 250;
    layout.builtinMask = kInstancingObjectToWorld | kInstancingWorldToObject;
    layout.properties.push_back(InstancedProperty{Name("_Color").index, kInstancedVector});
    layout.properties.push_back(InstancedProperty{Name("_Glossiness").index, kInstancedFloat});
    std::sort(layout.properties.begin(), layout.properties.end(),
              [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID < b.nameID; });
    InstancedDrawArgs draw;

    // Without the matrix array: the base instance and nothing drawn.
    ShaderPropertySheet empty(kMemTest);
    // The base instance is handed over before the matrix array is looked for, which is why one
    // sheet arrives without a draw. Here the base is 0.0, not the 0.5 of the node path.
    DrawInstancedMatrices(layout, empty, draw);
    EXPECT_TRUE(device.draws.empty());
    ASSERT_EQ(device.sheets.size(), 1u);
    EXPECT_EQ(InstanceArray(0, "corva_BaseInstanceID", kShaderParamFloat), (std::vector<float>{0.0f}));

    // Released by hand because the device's destructor sees only what is still in the list.
    // Emptying it lets the indices below start at 0 again.
    device.sheets.back().sheet->Release();
    device.sheets.clear();
    ShaderPropertySheet sheet(kMemTest);
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 300; ++i)
        matrices.push_back(Translation(0, float(i), 0));
    // More matrices than one batch can hold: 300 become batches of 250 and 50.
    sheet.SetArrayProperty(Name("corva_ObjectToWorldArray"), kShaderParamMatrix, matrices.data(), 300);
    std::vector<Vector4f> colors(300, Vector4f(1, 2, 3, 4));
    sheet.SetArrayProperty(Name("_Color"), kShaderParamVector, colors.data(), 300);
    DrawInstancedMatrices(layout, sheet, draw);

    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].ranges[0].instanceCount, 250u);
    EXPECT_EQ(device.draws[1].ranges[0].instanceCount, 50u);
    // Base instance; defaults of the missing "_Glossiness" (zero) for 250;
    // the given sheet itself, its inverses; the second batch's own sheet.
    ASSERT_EQ(device.sheets.size(), 5u);
    EXPECT_EQ(InstanceArray(1, "_Glossiness", kShaderParamFloat), std::vector<float>(250, 0.0f));
    // The first batch takes the caller's sheet whole, so all 300 matrices are there although 250
    // are drawn.
    EXPECT_EQ(InstanceArray(2, "corva_ObjectToWorldArray", kShaderParamMatrix).size(), 300u * 16u);
    const std::vector<float> inverses = InstanceArray(3, "corva_WorldToObjectArray", kShaderParamMatrix);
    ASSERT_EQ(inverses.size(), 250u * 16u);
    // Entry 13 is y, and matrix i was moved by i along y, so the last inverse of the first batch
    // holds -249.
    EXPECT_EQ(inverses[16 * 249 + 13], -249.0f);
    const std::vector<float> second = InstanceArray(4, "corva_ObjectToWorldArray", kShaderParamMatrix);
    ASSERT_EQ(second.size(), 50u * 16u);
    // The second batch has arrays cut out for it, starting at matrix 250; its last inverse belongs
    // to matrix 250 + 49 = 299.
    EXPECT_EQ(second[13], 250.0f);
    EXPECT_EQ(InstanceArray(4, "corva_WorldToObjectArray", kShaderParamMatrix)[16 * 49 + 13], -299.0f);
    EXPECT_EQ(InstanceArray(4, "_Color", kShaderParamVector).size(), 50u * 4u);
}
} // namespace
