/*
 * Tests the base Texture class through the calls a recording device receives. Settings pass from
 * the stored record through ApplyTextureSettings, which adapts them to the device's capabilities
 * and the anisotropy limits before one SetTextureParams call goes out. Other tests cover the
 * setters, the master texture limit and its reloads, the lookup by identifier, the clean-up on
 * destruction and the asynchronous upload request. Much of this state is static, so tests clear
 * the recorded calls before the step they measure, and the fixture resets the limits and hooks it
 * changed.
 */
#include "Runtime/Graphics/Texture/Texture.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The sampler record as the recording device writes it down.
std::string Params(TextureID id, int dimension, int filter, int wrapU, int wrapV, int wrapW, int aniso, float bias,
                   int hasMips, int colorSpace, int shadow)
{
    return gfxrecord::Call("SetTextureParams", id, dimension, filter, wrapU, wrapV, wrapW, aniso, bias, hasMips,
                           colorSpace, shadow);
}

// Besides the textures, this fixture puts back process-wide state: anisotropy limits, master limit
// and hooks. The hooks are reset before the base destroys the textures, so that destruction does
// not run a test's lambdas.
class TextureBaseTest : public TextureTest
{
protected:
    void TearDown() override
    {
        // Configured limits take effect only when a mode is set, so they come first. Force is
        // needed because the mode may already be kAnisoEnable, in which case the call would do
        // nothing.
        Texture::SetConfiguredAnisoLimits(9, 16);
        Texture::SetAnisoLimit(kAnisoEnable, true);
        // The false stores the limit without reloading textures.
        Texture::SetMasterTextureLimit(0, false);
        GetAsyncUploadManagerHooks() = AsyncUploadManagerHooks();
        GetTextureReloadHooks() = TextureReloadHooks();
        TextureTest::TearDown();
    }

    std::vector<std::string> SamplerCalls() const { return device.CallsNamed({"SetTextureParams"}); }
};

TEST_F(TextureBaseTest, SettingsBecomeTheDeviceSamplerRecord)
{
    struct Case
    {
        const char* what;
        int npotSupport;
        bool mirrorOnce;
        int dimension;
        bool npot;
        bool mips;
        // The initialisers run in the order filter, aniso, mip bias, wrap U, V, W.
        GLTextureSettings settings;
        // Sent: filter, wrap U, V, W, aniso.
        int filter, wrapU, wrapV, wrapW, aniso;
    };
    // A 2D texture of other than power-of-two size gets clamp (1) on all three axes unless support
    // is 2, even where V and W asked for something else; 3D is exempt. Wrap values are limited to
    // 0 to 3, so 7 becomes 3 and -2 becomes 0, and mirror once (3) falls back to mirror (2).
    // Trilinear (2) needs mips or drops to 1. Aniso goes out as at least 1, at most 16, and as 1
    // with point filtering.
    const Case cases[] = {
        {"npot 2D, restricted support", 1, true, kTexDim2D, true, false, {1, 1, 0, 0, 0, 0}, 1, 1, 1, 1, 1},
        {"npot 2D, no support", 0, true, kTexDim2D, true, false, {1, 1, 0, 2, 3, 0}, 1, 1, 1, 1, 1},
        {"npot 3D keeps repeat", 1, true, kTexDim3D, true, false, {1, 1, 0, 0, 0, 0}, 1, 0, 0, 0, 1},
        {"npot 2D, full support", 2, true, kTexDim2D, true, false, {1, 1, 0, 2, 0, 0}, 1, 2, 0, 0, 1},
        {"power of two", 1, true, kTexDim2D, false, false, {1, 1, 0, 0, 2, 0}, 1, 0, 2, 0, 1},
        {"wrap clamped to 0-3", 2, true, kTexDim2D, false, false, {1, 1, 0, 7, -2, 3}, 1, 3, 0, 3, 1},
        {"mirror once unsupported", 2, false, kTexDim2D, false, false, {1, 1, 0, 3, 1, 3}, 1, 2, 1, 2, 1},
        {"trilinear without mips", 2, true, kTexDim2D, false, false, {2, 1, 0, 0, 0, 0}, 1, 0, 0, 0, 1},
        {"trilinear with mips", 2, true, kTexDim2D, false, true, {2, 1, 0, 0, 0, 0}, 2, 0, 0, 0, 1},
        {"aniso 0", 2, true, kTexDim2D, false, true, {1, 0, 0, 0, 0, 0}, 1, 0, 0, 0, 1},
        {"aniso with point filter", 2, true, kTexDim2D, false, true, {0, 8, 0, 0, 0, 0}, 0, 0, 0, 0, 1},
        {"aniso 9 in mode 1", 2, true, kTexDim2D, false, true, {1, 9, 0, 0, 0, 0}, 1, 0, 0, 0, 9},
        {"aniso 20 capped", 2, true, kTexDim2D, false, true, {1, 20, 0, 0, 0, 0}, 1, 0, 0, 0, 16},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npot = c.npotSupport;
        GetGraphicsCaps().hasMirrorOnce = c.mirrorOnce;
        device.calls.clear();
        LogCapture capture;
        GLTextureSettings settings = c.settings;
        // The bias is set on a copy, as the table is const, and must reach the device unchanged.
        settings.m_MipBias = -0.5f;
        ApplyTextureSettings(settings, device, TextureID(33), c.dimension, c.mips, 1, 0, c.npot);
        // Comparing the whole list also proves that exactly one call was made.
        EXPECT_EQ(std::vector<std::string>{Params(TextureID(33), c.dimension, c.filter, c.wrapU, c.wrapV, c.wrapW,
                                                  c.aniso, -0.5f, c.mips ? 1 : 0, 1, 0)},
                  SamplerCalls())
            << c.what;
        const bool warned = capture.Text().find("WARNING: Using mirror once wrap mode which is not supported by the "
                                                "platform. Using mirror wrap mode instead.\n") != std::string::npos;
        // The warning must appear for the one row that lacks support and for no other. The row
        // where 7 is limited to 3 has support and stays silent.
        EXPECT_EQ(std::string(c.what) == "mirror once unsupported", warned) << c.what;
    }
}

TEST_F(TextureBaseTest, TheMirrorOnceWarningIsPrintedEveryTime)
{
    GetGraphicsCaps().hasMirrorOnce = false;
    TestTexture* texture = MakeTexture();
    // This setter applies the settings itself, so the capture starts after it and counts only the
    // two explicit calls.
    texture->SetWrapMode(kTexWrapMirrorOnce);
    LogCapture capture;
    texture->ApplySettings();
    texture->ApplySettings();
    int count = 0;
    for (const LogCapture::Line& line : capture.lines)
        if (line.text.find("WARNING: Using mirror once wrap mode") == 0)
        {
            ++count;
            // A console line, not a log entry.
            EXPECT_EQ(kConsoleLevelPlain, line.level);
        }
    EXPECT_EQ(2, count);
    // The stored setting stays mirror once.
    EXPECT_EQ(kTexWrapMirrorOnce, texture->GetSettings().m_WrapU);
}

TEST_F(TextureBaseTest, AnisotropyLimitsPerMode)
{
    struct Case
    {
        int32_t mode;
        int32_t aniso;
        int32_t sent;
    };
    // Mode 0 sends 1 whatever was asked. Mode 1 caps at 16 but does not raise, so 2 stays 2. Mode
    // 2 also raises to the minimum of 9, so 2 becomes 9, 12 stays and 20 becomes 16.
    const Case cases[] = {{1, 9, 9}, {0, 9, 1}, {2, 2, 9}, {2, 12, 12}, {2, 20, 16}, {1, 20, 16}, {1, 2, 2}};
    for (const Case& c : cases)
    {
        Texture::SetAnisoLimit(c.mode, true);
        EXPECT_EQ(c.mode, Texture::GetAnisoLimitMode());
        GLTextureSettings settings;
        settings.m_Aniso = c.aniso;
        device.calls.clear();
        ApplyTextureSettings(settings, device, TextureID(5), kTexDim2D, true, 0, 2, false);
        EXPECT_EQ(std::vector<std::string>{Params(TextureID(5), 2, 1, 0, 0, 0, c.sent, 0.0f, 1, 0, 2)}, SamplerCalls())
            << c.mode << " " << c.aniso;
    }
    Texture::SetAnisoLimit(kAnisoDisable, true);
    EXPECT_EQ(1, Texture::GetUserMinAniso());
    EXPECT_EQ(1, Texture::GetUserMaxAniso());
    // No force is needed here, since the mode differs from the one in place.
    Texture::SetAnisoLimit(kAnisoForceEnable, false);
    EXPECT_EQ(9, Texture::GetUserMinAniso());
    EXPECT_EQ(16, Texture::GetUserMaxAniso());

    // Every texture applies its settings again; the same mode without force does nothing.
    TestTexture* texture = MakeTexture();
    device.calls.clear();
    Texture::SetAnisoLimit(kAnisoForceEnable, false);
    EXPECT_TRUE(SamplerCalls().empty());
    // Only one texture exists at this point, so applying to all of them makes one call, and its
    // text must contain that texture's identifier.
    Texture::SetAnisoLimit(kAnisoEnable, false);
    EXPECT_EQ(1u, SamplerCalls().size());
    EXPECT_NE(std::string::npos, SamplerCalls()[0].find(gfxrecord::Format(texture->GetTextureID())));

    // Configured limits outside 1-16 are reported and kept.
    struct Limits
    {
        int32_t minimum, maximum, mode;
        const char* message;
        int32_t userMin, userMax;
    };
    // Only kAnisoForceEnable uses the configured minimum, so the bad 0 is tested in that mode.
    // kAnisoEnable has a user minimum of 1 and shows the bad maximum of 20. Both values stay in
    // force after the message.
    const Limits limits[] = {{0, 16, kAnisoForceEnable, "gUserMinAniso < 1", 0, 16},
                             {9, 20, kAnisoEnable, "gUserMaxAniso > 16", 1, 20}};
    for (const Limits& l : limits)
    {
        // This only stores the numbers; the message comes from SetAnisoLimit, inside the capture.
        Texture::SetConfiguredAnisoLimits(l.minimum, l.maximum);
        LogCapture capture;
        Texture::SetAnisoLimit(l.mode, true);
        EXPECT_NE(std::string::npos, capture.Text().find(l.message)) << capture.Text();
        EXPECT_EQ(l.userMin, Texture::GetUserMinAniso());
        EXPECT_EQ(l.userMax, Texture::GetUserMaxAniso());
    }
}

TEST_F(TextureBaseTest, SettersApplyOnlyOnChange)
{
    TestTexture* texture = MakeTexture(100, 64);
    texture->SetMips(3);
    device.calls.clear();
    texture->SetFilterMode(kTexFilterTrilinear);
    texture->SetFilterMode(kTexFilterTrilinear);
    texture->SetAnisoLevel(4);
    texture->SetAnisoLevel(4);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetWrapMode(kTexWrapClamp);
    // Writing through the reference bypasses the setter, so nothing is sent, and W alone now
    // differs from clamp.
    texture->GetSettings().m_WrapW = 0;
    // One of the three differs: applied.
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetLightmapFormat(2);
    texture->SetLightmapFormat(2);
    texture->SetStoredColorSpace(1);
    texture->SetStoredColorSpace(1);
    // One call each for filter, aniso, wrap, lightmap format and stored colour space, plus the
    // wrap call that repaired W: six. The repeats add none.
    EXPECT_EQ(6u, SamplerCalls().size());

    // Stored colour space 1 goes out as 0 in gamma space and as 1 in linear space.
    const TextureID id = texture->GetTextureID();
    GetGraphicsCaps().npot = 2;
    SetColorSpace(0);
    device.calls.clear();
    texture->ApplySettings();
    EXPECT_EQ(std::vector<std::string>{Params(id, 2, 2, 1, 1, 1, 4, 0.0f, 1, 0, 2)}, SamplerCalls());
    SetColorSpace(1);
    device.calls.clear();
    texture->ApplySettings();
    EXPECT_EQ(std::vector<std::string>{Params(id, 2, 2, 1, 1, 1, 4, 0.0f, 1, 1, 2)}, SamplerCalls());

    // 100 x 64 with repeat on restricted support: clamp.
    GetGraphicsCaps().npot = 1;
    texture->SetWrapMode(kTexWrapRepeat);
    // The stored mode is repeat (0), but 100 is not a power of two, so 1 is sent. As 3D the same
    // stored mode goes out as 0 on all axes.
    EXPECT_EQ(Params(id, 2, 2, 1, 1, 1, 4, 0.0f, 1, 1, 2), SamplerCalls().back());
    texture->dimension = kTexDim3D;
    texture->ApplySettings();
    EXPECT_EQ(Params(id, 3, 2, 0, 0, 0, 4, 0.0f, 1, 1, 2), SamplerCalls().back());
}

TEST_F(TextureBaseTest, IdentifiersNamesAndConsistency)
{
    TestTexture* a = MakeTexture();
    TestTexture* b = MakeTexture();
    EXPECT_TRUE(a->GetTextureID().IsValid());
    // Identifiers grow with each texture created.
    EXPECT_GT(b->GetTextureID().m_ID, a->GetTextureID().m_ID);

    device.calls.clear();
    a->SetName("Bricks");
    a->SetName("Bricks");
    a->SetName("Stones");
    // Naming it "Bricks" twice reaches the device once; the change to "Stones" is sent again.
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("SetTextureName", a->GetTextureID(), "Bricks"),
                                        gfxrecord::Call("SetTextureName", a->GetTextureID(), "Stones")}),
              device.CallsNamed({"SetTextureName"}));
    EXPECT_STREQ("Stones", a->GetName());
    EXPECT_TRUE(a->GetConstantClassFlag());

    GLTextureSettings& s = a->GetSettings();
    // Filter 7 is limited to 2, and wraps -1 and 4 become 0 and 3. Aniso 40 and bias 3.5 pass
    // untouched, as aniso is capped only when settings are sent.
    s = GLTextureSettings{7, 40, 3.5f, -1, 4, 2};
    a->CheckConsistency();
    EXPECT_EQ(2, s.m_FilterMode);
    EXPECT_EQ(40, s.m_Aniso);
    EXPECT_EQ(3.5f, s.m_MipBias);
    EXPECT_EQ(0, s.m_WrapU);
    EXPECT_EQ(3, s.m_WrapV);
    EXPECT_EQ(2, s.m_WrapW);
    s.m_FilterMode = -3;
    a->CheckConsistency();
    EXPECT_EQ(0, s.m_FilterMode);

    a->SetLightmapFormat(2);
    a->SetStoredColorSpace(1);
    // Reset returns both fields to 0, which is why they are given other values first.
    a->Reset();
    EXPECT_EQ(0, a->GetLightmapFormat());
    EXPECT_EQ(0, a->GetStoredColorSpace());

    EXPECT_EQ(Vector2f(1, 1).x, a->GetTexelSize().x);
    EXPECT_FALSE(a->HasMipMap());
    // Two levels are enough to count as having mips; a new texture does not.
    a->SetMips(2);
    EXPECT_TRUE(a->HasMipMap());
    EXPECT_EQ(2, a->GetShadowSamplingMode());
}

TEST_F(TextureBaseTest, TheMasterTextureLimit)
{
    TestTexture* restorable = MakeTexture();
    TestTexture* lost = MakeTexture();
    lost->canRestore = false;
    // Static, so that the hook lambdas can count without capturing anything, and zeroed below
    // because statics survive a repeated run.
    static int s_Procedural = 0;
    static int s_Sprites = 0;
    s_Procedural = s_Sprites = 0;
    // Unloads count in ones and loads in tens, so a total of 11 means one of each.
    GetTextureReloadHooks().reloadProceduralMaterials = [](bool unload, bool load)
    { s_Procedural += (unload ? 1 : 0) + (load ? 10 : 0); };
    GetTextureReloadHooks().rebuildSpriteData = [] { ++s_Sprites; };

    // The limit is already 0, so even with the reload flag nothing happens.
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_TRUE(restorable->events.empty());
    EXPECT_EQ(0, s_Procedural);

    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(2, Texture::GetMasterTextureLimit());
    EXPECT_EQ((std::vector<std::string>{"unload", "reload"}), restorable->events);
    // A texture that cannot restore its data is skipped: unloading it would lose its contents.
    EXPECT_TRUE(lost->events.empty());
    EXPECT_EQ(11, s_Procedural);
    EXPECT_EQ(1, s_Sprites);
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(2u, restorable->events.size());
    // The new limit is stored, but with false no texture is reloaded, so the event count stays at
    // 2.
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_EQ(2u, restorable->events.size());
    EXPECT_EQ(1, Texture::GetMasterTextureLimit());

    restorable->events.clear();
    lost->events.clear();
    // The arguments are unload, load and force. Called directly, ReloadAll also reaches the
    // texture that cannot restore its data, first to unload by force and then, in a second call,
    // to reload.
    Texture::ReloadAll(true, false, true);
    Texture::ReloadAll(false, true, false);
    EXPECT_EQ((std::vector<std::string>{"unload force", "reload"}), restorable->events);
    EXPECT_EQ((std::vector<std::string>{"unload force", "reload"}), lost->events);
    // 11 from the limit change, 1 from the unload and 10 from the load give 22.
    EXPECT_EQ(11 + 1 + 10, s_Procedural);
}

TEST_F(TextureBaseTest, ReloadFromDiskKeepsRunTimeSettings)
{
    TestTexture* texture = MakeTexture();
    const uint8_t pixels[4] = {};
    // Refused in two cases: when pixel data is passed in, and when the flag is true. The call
    // further down, with neither, succeeds.
    EXPECT_FALSE(texture->ReloadFromDisk(pixels, false));
    EXPECT_FALSE(texture->ReloadFromDisk(nullptr, true));
    EXPECT_FALSE(texture->CanReloadFromFile());

    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapMirror);
    // A copy, not a reference, so the values before the reload can be compared with those after
    // it.
    const GLTextureSettings settings = texture->GetSettings();
    device.calls.clear();
    EXPECT_TRUE(texture->ReloadFromDisk(nullptr, false));
    EXPECT_EQ(settings.m_FilterMode, texture->GetSettings().m_FilterMode);
    EXPECT_EQ(settings.m_WrapV, texture->GetSettings().m_WrapV);
    // The kept settings are sent to the device again, once.
    EXPECT_EQ(1u, SamplerCalls().size());
}

TEST_F(TextureBaseTest, CleanupClearsTheGlobalSheetAndTheRegistry)
{
    TestTexture* texture = MakeTexture();
    // The second texture shows that destroying the first removes only the first one's entries.
    TestTexture* other = MakeTexture();
    const TextureID id = texture->GetTextureID();
    ShaderPropertySheet& global = *GetGlobalShaderProperties();
    FastPropertyName a, b;
    a.Init("_GlobalTexA");
    b.Init("_GlobalTexB");
    global.SetTexture(TexturePropertyNames(a), texture);
    global.SetTexture(TexturePropertyNames(b), other);
    Texture::RegisterTextureID(id, texture);
    Texture::RegisterTextureID(other->GetTextureID(), other);
    EXPECT_EQ(texture, Texture::FindTextureByID(id));
    // An identifier nobody registered gives null.
    EXPECT_EQ(nullptr, Texture::FindTextureByID(TextureID(0x7FFFFFFF)));

    Destroy(texture);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
    EXPECT_EQ(other, Texture::FindTextureByID(other->GetTextureID()));
    // The property stays in the sheet with texture identifier 0, so looking it up is still valid
    // after the texture has gone.
    EXPECT_EQ(0u, global.GetTextureValue(global.FindProperty(a, kShaderParamTexture)).texEnv.textureID);
    EXPECT_EQ(other->GetTextureID().m_ID,
              global.GetTextureValue(global.FindProperty(b, kShaderParamTexture)).texEnv.textureID);
}

TEST_F(TextureBaseTest, UploadDescriptionPacking)
{
    struct Case
    {
        int32_t mips, aniso, dimension, lightmap, filter, wrapU, wrapV, wrapW;
        uint32_t packed;
    };
    // Fields from the lowest bit up: mips 8 bits, aniso 6 at bit 8, dimension 4 at 14, lightmap 4
    // at 18, filter 3 at 22, then the wraps with 2 each at 25, 27 and 29. The single-field rows
    // fill one field with its maximum and so show its width and position. Values are limited, not
    // masked: 300 mips give 255, where a mask would give 44, and negatives give 0.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0u},
        {1, 0, 0, 0, 0, 0, 0, 0, 1u},
        {255, 0, 0, 0, 0, 0, 0, 0, 0xFFu},
        {0, 63, 0, 0, 0, 0, 0, 0, 63u << 8},
        {0, 0, 15, 0, 0, 0, 0, 0, 15u << 14},
        {0, 0, 0, 15, 0, 0, 0, 0, 15u << 18},
        {0, 0, 0, 0, 7, 0, 0, 0, 7u << 22},
        {0, 0, 0, 0, 0, 3, 0, 0, 3u << 25},
        {0, 0, 0, 0, 0, 0, 3, 0, 3u << 27},
        {0, 0, 0, 0, 0, 0, 0, 3, 3u << 29},
        {11, 4, 2, 6, 2, 1, 2, 3, 11u | 4u << 8 | 2u << 14 | 6u << 18 | 2u << 22 | 1u << 25 | 2u << 27 | 3u << 29},
        // Out-of-range values stay in their own fields.
        {300, 64, 16, 16, 8, 4, 4, 4,
         0xFFu | 63u << 8 | 15u << 14 | 15u << 18 | 7u << 22 | 3u << 25 | 3u << 27 | 3u << 29},
        {-1, -5, -2, -3, -4, -1, -1, -1, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.packed, PackTextureUploadDescription(c.mips, c.aniso, c.dimension, c.lightmap, c.filter, c.wrapU,
                                                         c.wrapV, c.wrapW))
            << c.mips << " " << c.aniso;
}

TEST_F(TextureBaseTest, AsyncUploadRequestAndBegin)
{
    // Static because the hooks below hand out its address and count without captures. The resets
    // that follow matter when the test runs more than once in a process.
    static AsyncUploadRequest s_Request;
    static int s_Queued = 0;
    static bool s_Done = false;
    s_Request = AsyncUploadRequest();
    s_Queued = 0;
    s_Done = false;

    TestTexture* texture = MakeTexture(128, 32);
    texture->SetName("Streamed");
    // Eight levels are the full chain of a 128 x 32 texture, from 128 down to 1.
    texture->SetMips(8);
    GLTextureSettings& s = texture->GetSettings();
    s = GLTextureSettings{2, 4, 0.25f, 1, 2, 3};
    texture->SetLightmapFormat(6);
    texture->SetStoredColorSpace(1);
    SetColorSpace(1);

    // Pixels in the object itself: nothing queued, and no asynchronous upload.
    texture->CreateAsyncUploadRequest(3, 4);
    EXPECT_EQ(nullptr, texture->GetPendingUpload());
    // False tells the caller that no asynchronous upload applies here.
    EXPECT_FALSE(texture->BeginAsyncUpload());

    // A path in the stream data marks the pixels as living in a file, and from here on
    // BeginAsyncUpload returns true.
    texture->GetStreamData().path = "archive:/data.resS";
    // Without an upload manager nothing is queued either.
    texture->CreateAsyncUploadRequest(3, 4);
    EXPECT_EQ(nullptr, texture->GetPendingUpload());
    {
        LogCapture capture;
        // There is no request to wait for, so the message is logged, yet the call still returns
        // true and registers the texture under its identifier.
        EXPECT_TRUE(texture->BeginAsyncUpload());
        EXPECT_NE(std::string::npos, capture.Text().find("No texture data available. Please mark the texture "
                                                         "readable or don't instantiate it."));
        EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
    }

    GetAsyncUploadManagerHooks().newRequest = [] { return &s_Request; };
    // The returned number is the fence: the first request gives 1 + 40 = 41, which the texture has
    // to keep.
    GetAsyncUploadManagerHooks().queueRequest = [](AsyncUploadRequest*) { return ++s_Queued + 40; };
    texture->CreateAsyncUploadRequest(3, 4);
    EXPECT_EQ(&s_Request, texture->GetPendingUpload());
    EXPECT_EQ(41, texture->GetPendingUploadFence());
    EXPECT_EQ(texture->GetTextureID(), s_Request.textureID);
    EXPECT_STREQ("Streamed", s_Request.name.c_str());
    EXPECT_EQ(128, s_Request.width);
    EXPECT_EQ(32, s_Request.height);
    // The class's own fields come after the base's.
    EXPECT_EQ(1003, s_Request.argument);
    EXPECT_EQ((std::vector<std::string>{"fill 3"}), texture->events);
    EXPECT_EQ(0.25f, s_Request.mipBias);
    // The description is packed from the stored settings, so filter, aniso and wraps go in as set,
    // before any adaptation to the device.
    EXPECT_EQ(PackTextureUploadDescription(8, 4, 2, 6, 2, 1, 2, 3), s_Request.description);
    EXPECT_EQ(1u, s_Request.colorSpace);
    EXPECT_EQ(4, s_Request.mipArgument);
    EXPECT_EQ(texture, s_Request.texture);

    // The manager says it is finished: nothing to wait for.
    GetTextureModuleHooks().isAsyncUploadDone = [](AsyncUploadRequest* request, uint64_t fence)
    { return request == &s_Request && fence == 41 && s_Done; };
    s_Done = true;
    device.calls.clear();
    LogCapture capture;
    EXPECT_TRUE(texture->BeginAsyncUpload());
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(0u, device.CountOf("SyncAsyncUpload"));
    // Not finished: the device works through the queue.
    s_Done = false;
    EXPECT_TRUE(texture->BeginAsyncUpload());
    // One sync in total: the finished upload added none, and the unfinished one added exactly one.
    EXPECT_EQ(1u, device.CountOf("SyncAsyncUpload"));

    SetColorSpace(0);
    texture->CreateAsyncUploadRequest(0, 0);
    // The stored colour space is still 1, but in gamma space the request carries 0, the same rule
    // as for the sampler settings.
    EXPECT_EQ(0u, s_Request.colorSpace);
}
} // namespace
