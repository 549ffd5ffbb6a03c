// Textures as they are loaded (stored bytes read back into objects, pixels
// streamed from a resource file) and made in code, uploaded through the
// OpenGL ES device on Mesa and read back from the GPU.

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/RenderTexture/AsyncUploadManager.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"
#include "tools/DataBuilder/TextureWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace glestest
{
namespace
{
// Starts the services a texture load needs on top of the device; TearDown removes those that SetUp
// itself created. Tests run the load calls by hand and compare GPU pixels through Drawn or Level.
// An object not created through Make has to be added to m_Made, or nothing here destroys it.
class TextureLoadingGLESTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The initialiser of a function-local static runs once per process, while SetUp runs for
        // every test.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
        // A service that already exists is used as it is and left alone in TearDown; the flags
        // mark only those made here.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_OwnFileSystem = true;
        }
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            m_OwnReader = true;
        }
        DestroyAsyncUploadManager();
        CreateAsyncUploadManager();
        // mkdtemp overwrites the six X characters in place, so it needs a writable string that
        // ends in them. m_Folder is set only once the folder exists, so after a failure TearDown
        // has nothing to remove.
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-gles-load-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
    }

    void TearDown() override
    {
        // Objects go first, while the upload manager and the device still exist. After an early
        // return from SetUp this list is empty and both flags are false.
        for (Object* object : m_Made)
            DestroySingleObject(object);
        m_Made.clear();
        DestroyAsyncUploadManager();
        CreateAsyncUploadManager();
        if (m_OwnReader)
            DestroyAsyncReadManager();
        if (m_OwnFileSystem)
            DestroyFileSystem();
        // With an error code, remove_all reports a failed removal instead of throwing out of the
        // tear-down.
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
        MesaDeviceTest::TearDown();
    }

    // Creates an object of T's registered type, resets it and leaves it to m_Made, so callers must
    // not destroy the result.
    template <class T> T* Make(const char* name)
    {
        T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        object->SetName(name);
        m_Made.push_back(object);
        return object;
    }

    // A texture read from stored bytes, as the loader reads it.
    Texture2D* Read(const std::vector<uint8_t>& bytes)
    {
        // Only deserialises: the caller still has to run PrepareAfterLoad and then AfterLoad to
        // get the texture onto the GPU.
        Texture2D* texture = Make<Texture2D>("read");
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        MemoryCacheReader cacher(array);
        BinaryStreamReader reader(kNoTransferOptions);
        reader.GetCacheReader().Begin(cacher, 0, array.size());
        texture->VirtualTransfer(reader);
        reader.GetCacheReader().End();
        return texture;
    }

    // The pointer's bits are the GL name itself, not an address. Zero is recorded as a failure,
    // but the test goes on.
    GLuint NameOf(TextureID id)
    {
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(id)));
        EXPECT_NE(0u, name);
        return name;
    }

    // Level 0 of a 2D texture drawn 1:1 and read back, bottom row first.
    std::vector<uint8_t> Drawn(TextureID id, int width, int height)
    {
        // The draw uses the GL context behind the device's back, so the device must forget the
        // state it remembers before its next call.
        std::vector<uint8_t> drawn = DrawTexels(NameOf(id), width, height);
        m_Device->InvalidateState();
        return drawn;
    }

    // The layer is the slice of an array texture, or -1 for a target without layers, such as a 2D
    // texture or a single cube face.
    std::vector<uint8_t> Level(TextureID id, GLenum target, int level, int layer, int width, int height)
    {
        std::vector<uint8_t> read = ReadTextureLevel(NameOf(id), target, level, layer, width, height);
        m_Device->InvalidateState();
        return read;
    }

    static std::vector<uint8_t> ReadFixture(const char* name)
    {
        std::ifstream in(std::string(TestDataFolder()) + "/textures/" + name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::vector<Object*> m_Made;
    std::string m_Folder;
    bool m_OwnFileSystem = false;
    bool m_OwnReader = false;
};

TEST_F(TextureLoadingGLESTest, ALoadedSpriteSheetAndItsMipsReadBackAsTheFilesPixels)
{
    const std::vector<uint8_t> png = ReadFixture("gradient-5x3.png");
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodePNG(png, width, height, rgba));

    for (bool mips : {false, true})
    {
        SCOPED_TRACE(mips ? "mipped" : "plain");
        Texture2D* made = MakeTextureFromPNG(png, "Sheet", mips, true);
        ASSERT_NE(nullptr, made);
        m_Made.push_back(made);
        // Only the copy read from the stored bytes is drawn; made supplies those bytes and the
        // expected mip.
        Texture2D* loaded = Read(WriteTextureBytes(*made));
        loaded->PrepareAfterLoad();
        loaded->AfterLoad(0);
        ASSERT_TRUE(loaded->IsUploaded());
        EXPECT_EQ(rgba, Drawn(loaded->GetTextureID(), width, height));
        if (mips)
        {
            // Level 1 (2 x 1) is the CPU chain's, not one the GPU made.
            ImageReference level1;
            ASSERT_TRUE(made->GetTextureData()->GetImageReference(0, 1, level1));
            const uint8_t* cpu = level1.GetImageData();
            EXPECT_EQ(std::vector<uint8_t>(cpu, cpu + 2 * 4),
                      Level(loaded->GetTextureID(), GL_TEXTURE_2D, 1, -1, 2, 1));
        }
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureLoadingGLESTest, AStreamedTextureReachesTheGpuFromItsResourceFile)
{
    const std::vector<uint8_t> png = ReadFixture("gradient-5x3.png");
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodePNG(png, width, height, rgba));
    Texture2D* made = MakeTextureFromPNG(png, "Streamed", false, false);
    ASSERT_NE(nullptr, made);
    m_Made.push_back(made);
    const std::string resource = m_Folder + "/sheet.resS";
    // Other bytes before the texture's, as in a shared resource file.
    std::ofstream(resource, std::ios::binary) << "0123456789";
    // The ofstream above is a temporary, closed at the end of its statement, so the ten digits are
    // written out before this call opens the file. A loader that ignored the texture's place in
    // the file would upload the digits as pixels.
    const std::vector<uint8_t> stored = WriteStreamedTextureBytes(*made, resource, resource);
    ASSERT_FALSE(stored.empty());

    Texture2D* streamed = Read(stored);
    ASSERT_TRUE(streamed->GetTextureData()->GetData().empty()) << "no pixels in the stored bytes";
    streamed->PrepareAfterLoad();
    // PrepareAfterLoad has to leave an upload pending here, since the object holds no pixels of
    // its own; AfterLoad must return with that upload finished, as the test does no waiting.
    ASSERT_NE(nullptr, streamed->GetPendingUpload());
    streamed->AfterLoad(0);
    ASSERT_TRUE(streamed->IsUploaded());
    EXPECT_EQ(rgba, Drawn(streamed->GetTextureID(), width, height));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureLoadingGLESTest, EachArraySliceAndCubeFaceHoldsItsOwnPixels)
{
    constexpr int kSide = 4;
    constexpr size_t kImageBytes = kSide * kSide * 4;
    // Every channel depends on the image number, so swapped images cannot compare equal. Image 5
    // gives 210, 50, 85, 250. The formulas fit a byte for the six images used here; image 7 would
    // wrap red at 290.
    auto colorOf = [](int image) {
        return Pixel{uint8_t(40 * image + 10), uint8_t(200 - 30 * image), uint8_t(image * 17), uint8_t(255 - image)};
    };
    auto fill = [&](uint8_t* pixels, int image)
    {
        // One texel apart in each image, so a flipped or shifted image shows.
        const Pixel c = colorOf(image);
        for (size_t i = 0; i < kImageBytes; i += 4)
            std::memcpy(pixels + i, c.data(), 4);
        pixels[0] = 255;
        pixels[1] = 255;
    };
    auto expected = [&](int image)
    {
        std::vector<uint8_t> pixels(kImageBytes);
        fill(pixels.data(), image);
        return pixels;
    };

    Texture2DArray* array = Make<Texture2DArray>("Slices");
    ASSERT_TRUE(array->InitTexture(kSide, kSide, 3, kTexFormatRGBA32, false));
    for (int slice = 0; slice < 3; ++slice)
        fill(array->GetPixelData() + slice * array->GetSliceSize(), slice);
    array->Apply(false);
    ASSERT_TRUE(array->IsUploaded());
    for (int slice = 0; slice < 3; ++slice)
        EXPECT_EQ(expected(slice), Level(array->GetTextureID(), GL_TEXTURE_2D_ARRAY, 0, slice, kSide, kSide))
            << "slice " << slice;

    Cubemap* cube = Make<Cubemap>("Faces");
    ASSERT_TRUE(cube->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, Cubemap::kFaceCount, 1, 0));
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
    {
        ImageReference image;
        ASSERT_TRUE(cube->GetImageReference(image, face, 0));
        fill(image.GetImageData(), face);
    }
    cube->Apply(false, false);
    ASSERT_TRUE(cube->IsUploaded());
    // The six cube face targets are consecutive GL values that start at positive X, so the face
    // index can be added.
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
        EXPECT_EQ(expected(face),
                  Level(cube->GetTextureID(), GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, -1, kSide, kSide))
            << "face " << face;
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}
} // namespace
} // namespace glestest
