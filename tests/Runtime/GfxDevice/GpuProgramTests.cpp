/*
 * Tests which maker a device uses to create a program for each renderer and program type, which
 * types CheckGpuProgramUsable accepts, and what state a new program has. The fixture installs two
 * fake makers, one for the GLSL types and one for the Metal types, and each marks its programs
 * with a family name. The tests then choose a renderer, create programs through the device and
 * read that name to see which maker ran. The makers and the capability record are global, so they
 * have to be set before a program is created and the makers removed afterwards.
 */
#include "Runtime/GfxDevice/GpuProgram.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <string>

namespace
{
// Compared with the logged message in full, so a change to the wording there has to be made here
// too.
const char kUnrecognised[] = "GpuProgram creation error: shader program type is unrecognised. You might have a "
                             "precompiled shader asset from an old Corva version.";

// A device program that says which maker made it.
struct FakeProgram : GpuProgram
{
    FakeProgram(const char* family, int32_t type) : family(family), type(type) {}
    std::string family;
    int32_t type;
};

// Ignores the code and the creation record, so whatever a test finds copied from the record was
// put there by the device. The program is released through DestroyGpuProgram.
GpuProgram* MakeGLES(int32_t type, const dynamic_array<uint8_t>&, GpuProgramCreationRecord&)
{
    return CORVA_NEW(FakeProgram, kMemGfxDevice)("gles", type);
}

GpuProgram* MakeMetal(int32_t type, const dynamic_array<uint8_t>&, GpuProgramCreationRecord&)
{
    return CORVA_NEW(FakeProgram, kMemGfxDevice)("metal", type);
}

class GpuProgramTest : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        SetGLESGpuProgramFactory(&MakeGLES);
        SetMetalGpuProgramFactory(&MakeMetal);
        // The context accepts two of the GLSL types.
        GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        // Both entries and the count are needed: a GLSL type counts as accepted when it is among
        // the first programTypeCount entries. Type 2 is left out on purpose, so one test can see
        // it rejected.
        gles.programTypes[0] = 4;
        gles.programTypes[1] = 3;
        gles.programTypeCount = 2;
    }
    void TearDown() override
    {
        // The makers are global and would otherwise still be installed for tests outside this
        // fixture.
        SetGLESGpuProgramFactory(nullptr);
        SetMetalGpuProgramFactory(nullptr);
        GfxDeviceTest::TearDown();
    }

    // The family of the program made, "" for none; the program is destroyed.
    std::string Make(int32_t type, GpuProgramCreationRecord& record)
    {
        const dynamic_array<uint8_t> code(kMemTempAlloc);
        GpuProgram* program = device.CreateGpuProgram(type, code, record);
        if (program == nullptr)
            return "";
        // Valid only because both installed makers build a FakeProgram. A test that installs
        // another maker cannot use this helper.
        FakeProgram* fake = static_cast<FakeProgram*>(program);
        EXPECT_EQ(type, fake->type);
        // Copied before the program that owns the string is destroyed.
        const std::string family = fake->family;
        device.DestroyGpuProgram(program);
        return family;
    }
};

TEST_F(GpuProgramTest, TypesAndRenderersDecideWhatIsMadeAndUsable)
{
    for (int renderer : {kRendererNull, kRendererOpenGLES20, kRendererOpenGLES3x, kRendererMetal})
    {
        device.SetRendererForTest(renderer);
        for (int32_t type = 0; type <= 26; ++type)
        {
            SCOPED_TRACE("renderer " + std::to_string(renderer) + " type " + std::to_string(type));
            // Types 1 to 25 are recognised, so 0 and 26 are the values just outside at either end.
            const bool unrecognised = type == 0 || type == 26;
            const bool glesType = type == 3 || type == 4;
            const bool metalType = type == 23 || type == 24;
            const bool gles = renderer == kRendererOpenGLES20 || renderer == kRendererOpenGLES3x;
            std::string expected;
            if (glesType && gles)
                expected = "gles";
            else if (metalType && renderer == kRendererMetal)
                expected = "metal";
            // 0 means usable and 1 means not. The null renderer accepts every type although it
            // makes no program, and an unrecognised type also gives 0. A Metal type such as 23 on
            // an OpenGL ES renderer gives 1.
            const int usable = renderer == kRendererNull || unrecognised || !expected.empty() ? 0 : 1;
            EXPECT_EQ(usable, CheckGpuProgramUsable(type));

            // Created anew for each type, so a warning from one round cannot be counted in the
            // next.
            LogEntries log;
            GpuProgramCreationRecord record;
            EXPECT_EQ(expected, Make(type, record));
            if (unrecognised)
            {
                ASSERT_EQ(1u, log.entries.size());
                EXPECT_EQ(kUnrecognised, log.entries[0].message);
                EXPECT_EQ(kLogModeWarning, log.entries[0].mode);
            }
            else
                EXPECT_TRUE(log.entries.empty()) << log.entries[0].message;
        }
    }
}

TEST_F(GpuProgramTest, TheOpenGLCoreRendererTakesTheGLSLTypesToo)
{
    device.SetRendererForTest(kRendererOpenGLCore);
    GpuProgramCreationRecord record;
    EXPECT_EQ("gles", Make(4, record));
    EXPECT_EQ(0, CheckGpuProgramUsable(3));
    // Type 2 is not in the list the fixture gave the context, so it is refused on this renderer as
    // well.
    EXPECT_EQ(1, CheckGpuProgramUsable(2));
}

TEST_F(GpuProgramTest, AMetalProgramTakesTheCreationRecordsSlots)
{
    device.SetRendererForTest(kRendererMetal);
    GpuProgramCreationRecord record;
    // The slots get 1, 11, 21 and so on, so that a slot copied to the wrong place would be
    // noticed.
    for (int i = 0; i < kGpuProgramSlotCount; ++i)
        record.slotTable[i] = 10 * i + 1;
    const dynamic_array<uint8_t> code(kMemTempAlloc);
    GpuProgram* program = device.CreateGpuProgram(kGpuProgramMetalVertex, code, record);
    ASSERT_NE(nullptr, program);
    for (int i = 0; i < kGpuProgramSlotCount; ++i)
        EXPECT_EQ(10 * i + 1, program->m_Slots[i]);
    device.DestroyGpuProgram(program);
    EXPECT_EQ(1u, device.CountOf("CreateGpuProgram"));
    EXPECT_EQ(1u, device.CountOf("DestroyGpuProgram"));
}

TEST_F(GpuProgramTest, ANewProgramStartsSupportedWithItsFieldsCleared)
{
    device.SetRendererForTest(kRendererOpenGLES3x);
    const dynamic_array<uint8_t> code(kMemTempAlloc);
    GpuProgramCreationRecord record;
    GpuProgram* program = device.CreateGpuProgram(4, code, record);
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(-1, program->m_Stage);
    EXPECT_FALSE(program->m_DeviceFlag);
    EXPECT_EQ(1, program->m_DeviceValue);
    for (int32_t slot : program->m_Slots)
        EXPECT_EQ(-1, slot);
    // IsSupported follows this flag, so a program can become unsupported after it was made.
    program->m_Failed = true;
    EXPECT_FALSE(program->IsSupported());
    device.DestroyGpuProgram(program);
    // Destroying null has to be accepted, because creation returns null when no program was made.
    device.DestroyGpuProgram(nullptr);
}

TEST_F(GpuProgramTest, WithoutAnInstalledMakerNothingIsMadeAndThatIsSaidOnce)
{
    SetGLESGpuProgramFactory(nullptr);
    device.SetRendererForTest(kRendererOpenGLES3x);
    LogEntries log;
    GpuProgramCreationRecord record;
    EXPECT_EQ("", Make(4, record));
    EXPECT_EQ("", Make(3, record));
    // None is accepted as well as one, because a message given only once may already have been
    // logged by an earlier test in the same process.
    EXPECT_LE(log.Count("no OpenGL ES program maker is installed"), 1u);
    // The program type still counts as usable: the device can run it.
    EXPECT_EQ(0, CheckGpuProgramUsable(4));
}

TEST_F(GpuProgramTest, WithoutAnyDeviceEveryTypeCountsAsUsable)
{
    // Takes the device away for the length of this test. With nothing to ask, even the
    // unrecognised types 0 and 26 give 0.
    ScopedGfxDevice none(nullptr);
    for (int32_t type : {0, 1, 4, 9, 23, 25, 26})
        EXPECT_EQ(0, CheckGpuProgramUsable(type)) << type;
}
} // namespace
