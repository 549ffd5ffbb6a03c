/*
 * Supplies the texture tests with a concrete texture whose sizes and answers are plain fields, and
 * with a fixture that builds and tears down the world around it. The texture writes each unload,
 * reload and upload fill into a list of strings, so tests can check both the calls and their
 * order. EnsureTextureTestEngine registers the type once per process and must run before
 * MakeTexture creates objects from it. The fixture owns the textures and the optional player
 * settings, and destroys them while the device and global property sheet still exist.
 */
#pragma once

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A texture of the sizes, dimension and answers a test sets, counting its
// unloads and reloads. It stands in for a texture class (a stand-in of
// Texture2D's record, so it is found among the textures).
inline TypeRecord g_TestTextureType;

class TestTexture : public Texture
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_TestTextureType; }
    const TypeRecord* GetType() const override { return &g_TestTextureType; }

    TestTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    // A GPU size of 0 means not set, and the data size is reported instead.
    int32_t GetGPUWidth() const override { return gpuWidth > 0 ? gpuWidth : width; }
    int32_t GetGPUHeight() const override { return gpuHeight > 0 ? gpuHeight : height; }
    int32_t GetDimension() const override { return dimension; }
    int32_t GetStereoUsage() const override { return stereoUsage; }
    bool IsMemorylessColor() const override { return memoryless; }
    bool CanRestoreData() const override { return canRestore; }
    // Falls back to the texture's own identifier until a test sets a valid one.
    TextureID GetUnscaledTextureID() const override { return unscaledID.IsValid() ? unscaledID : m_TexID; }
    void UnloadFromGPU(bool force) override { events.push_back(force ? "unload force" : "unload"); }
    void ReloadToGPU() override { events.push_back("reload"); }
    bool ExtractImage(ImageReference&, int32_t, int32_t, int32_t) override { return false; }
    void FillUploadRequest(AsyncUploadRequest& command, int32_t argument) override
    {
        events.push_back("fill " + std::to_string(argument));
        // Adds instead of assigning, so the result shows whether the base had already filled the
        // field: 3 becomes 1003.
        command.argument += 1000;
    }

    void SetMips(int32_t count) { SetMipCount(count); }
    void SetTexel(float x, float y) { SetTexelSize(x, y); }

    int32_t width = 64;
    int32_t height = 64;
    int32_t gpuWidth = 0;
    int32_t gpuHeight = 0;
    int32_t dimension = kTexDim2D;
    int32_t stereoUsage = 0;
    bool memoryless = false;
    bool canRestore = true;
    TextureID unscaledID;
    std::vector<std::string> events;
};

// Starts what textures need once per process: the object model, the stand-in
// type and the texture class's registry.
inline void EnsureTextureTestEngine()
{
    // A function's static is initialised once, so later suites calling this skip the block and the
    // type is not registered twice.
    static const bool started = []
    {
        EnsureObjectModelStarted();
        MakeStandInType(g_TestTextureType, TypeRecords::Texture2D, "TestTexture", &ProduceObject<TestTexture>);
        ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
        return true;
    }();
    (void)started;
}

// A recording device, player settings in a chosen colour space and the
// global property sheet.
class TextureTest : public GfxDeviceTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base suite goes first, as in SetUp, and this class adds its own needs on top.
        GfxDeviceTest::SetUpTestSuite();
        EnsureTextureTestEngine();
    }

    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        CreateGlobalShaderProperties();
    }

    void TearDown() override
    {
        // Textures go first: destroying one clears its entries in the global property sheet, which
        // must still be there.
        for (TestTexture* texture : m_Textures)
            DestroySingleObject(texture);
        m_Textures.clear();
        SetColorSpace(-1);
        DestroyGlobalShaderProperties();
        GfxDeviceTest::TearDown();
    }

    // The fixture keeps the pointer and destroys the texture in TearDown. A test that wants it
    // gone earlier must go through Destroy.
    TestTexture* MakeTexture(int32_t width = 64, int32_t height = 64)
    {
        auto* texture = static_cast<TestTexture*>(
            CreateObjectFromType(&g_TestTextureType, 0, kMemBaseObject, kCreateObjectDefault));
        texture->width = width;
        texture->height = height;
        m_Textures.push_back(texture);
        return texture;
    }

    void Destroy(TestTexture* texture)
    {
        // Taken off the list first, or TearDown would destroy the same texture a second time.
        std::erase(m_Textures, texture);
        DestroySingleObject(texture);
    }

    // -1 removes the player settings (no colour space), 0 gamma, 1 linear.
    void SetColorSpace(int32_t colorSpace)
    {
        if (colorSpace < 0)
        {
            if (m_Settings != nullptr)
            {
                // The manager slot is emptied before the object is destroyed, so that it never
                // holds a dangling pointer.
                SetGameManager(kManagerPlayerSettings, nullptr);
                DestroySingleObject(m_Settings);
                m_Settings = nullptr;
            }
            return;
        }
        // The settings object is created on first use and then reused, so switching between 0 and
        // 1 only changes its value.
        if (m_Settings == nullptr)
        {
            m_Settings = NewTestObject<PlayerSettings>();
            SetGameManager(kManagerPlayerSettings, m_Settings);
        }
        m_Settings->SetActiveColorSpace(colorSpace);
    }

private:
    PlayerSettings* m_Settings = nullptr;
    std::vector<TestTexture*> m_Textures;
};
