// A procedural material in the real player: the game's content with the
// fixture of tests/data/procedural-fixture laid over it (a material
// described in Procedural/Swatch.json, and a start scene that draws its
// albedo on a quad filling the view's height). The data builder writes the
// material's graph as the package's assembly; the player generates both
// outputs at load, draws the albedo and keeps the outputs in its output
// cache, which the next run draws from.
#include "tests/Game/Play/GamePlaySupport.h"

#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <lz4.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

// The fixture's albedo: a horizontal gradient from black to the tint.
constexpr int kSwatchSide = 32;
constexpr float kSwatchTint[4] = {1.0f, 0.5f, 0.25f, 1.0f};

int SwatchAlbedo(float u, int channel)
{
    const float black = channel == 3 ? 1.0f : 0.0f;
    return int((black + (kSwatchTint[channel] - black) * u) * 255.0f + 0.5f);
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t LittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One cached output: its header's sides, format and mip count, and its
// pixels; false when the file is not a whole cache file.
struct CachedOutput
{
    int width = 0, height = 0, format = -1, mips = -1;
    std::vector<uint8_t> pixels;
};

bool ReadCachedOutputFile(const fs::path& path, CachedOutput& out)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    if (bytes.size() < 20 || LittleEndian32(bytes.data()) != 0xF0000D01u)
        return false;
    out.width = bytes[4] | bytes[5] << 8;
    out.height = bytes[6] | bytes[7] << 8;
    out.format = bytes[8];
    out.mips = bytes[10];
    const uint32_t compressed = LittleEndian32(&bytes[12]);
    const uint32_t size = LittleEndian32(&bytes[16]);
    if (bytes.size() != 20 + size_t(compressed))
        return false;
    out.pixels.resize(size);
    return LZ4_decompress_safe(reinterpret_cast<const char*>(&bytes[20]), reinterpret_cast<char*>(out.pixels.data()),
                               int(compressed), int(size)) == int(size);
}

std::vector<uint8_t> SolidPixels(int count, std::array<uint8_t, 4> rgba)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < count; ++i)
        pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return pixels;
}

// Gives a cache file other pixels of the same size, compressed whole under
// its own header: a file the reader accepts.
bool RewriteCachedOutputFile(const fs::path& path, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    if (bytes.size() < 20 || LittleEndian32(&bytes[16]) != pixels.size())
        return false;
    std::vector<char> block(size_t(LZ4_compressBound(int(pixels.size()))));
    const int compressed = LZ4_compress_default(reinterpret_cast<const char*>(pixels.data()), block.data(),
                                                int(pixels.size()), int(block.size()));
    if (compressed <= 0)
        return false;
    bytes.resize(20);
    for (int i = 0; i < 4; ++i)
        bytes[size_t(12 + i)] = uint8_t(uint32_t(compressed) >> (8 * i));
    bytes.insert(bytes.end(), block.begin(), block.begin() + compressed);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return true;
}

// The one entry folder of the player's output cache, or an empty path.
fs::path CacheEntry(const PlayerHome& home)
{
    const fs::path shared = home.folder.path / "data" / "corva3d" / "CorvaCache" / "Shared";
    std::error_code error;
    fs::path found;
    for (const fs::directory_entry& entry : fs::directory_iterator(shared, error))
        if (entry.is_directory())
        {
            if (!found.empty())
                return fs::path();
            found = entry.path();
        }
    return found;
}

class ProceduralPlay : public testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path content = m_Folder.path / "Content";
        fs::copy(ContentFolder(), content, fs::copy_options::recursive);
        fs::copy(fs::path(TestDataFolder()) / "procedural-fixture", content,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const ProgramRun build = RunProgram(
            {DataBuildProgramPath(), "--game", (m_Folder.path / "Bundle" / "Data").string(), content.string()},
            std::string(), std::chrono::minutes(3));
        ASSERT_EQ(0, build.status) << build.output;
    }

    // Runs five seconds of frames, well past the splash screen (about three),
    // and reads the last one back.
    Frame Play(const PlayerHome& home, const char* name)
    {
        const fs::path output = m_Folder.path / name;
        fs::create_directories(output);
        const ProgramRun run = home.Play({"-frame-time", "0.0333333", "-frames", "150", "-output", output.string()});
        EXPECT_EQ(std::vector<std::string>{}, CrashLines(run)) << run.output;
        EXPECT_EQ(0, run.status) << run.output;
        EXPECT_EQ(run.output.find("Error Code"), std::string::npos) << run.output;
        Frame frame;
        EXPECT_TRUE(ReadFrame(output / "last-frame.png", frame));
        return frame;
    }

    TempFolder m_Folder;
};

// The quad spans the view's height and three quarters of its width (4:3):
// its middle row reads back the gradient times the tint.
void ExpectSwatchDrawn(const Frame& frame)
{
    ASSERT_GT(frame.width, 0);
    const int left = frame.width / 8, width = frame.width * 3 / 4;
    for (int y : {frame.height / 4, frame.height / 2, frame.height * 3 / 4})
        for (float u : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f})
        {
            const int x = left + int(u * float(width));
            const unsigned char* rgb = &frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3];
            const float sampled = (float(x - left) + 0.5f) / float(width);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(rgb[c], SwatchAlbedo(sampled, c), 3) << "at " << x << "," << y << " channel " << c;
        }
}

void ExpectQuadColor(const Frame& frame, std::array<int, 3> color)
{
    ASSERT_GT(frame.width, 0);
    for (int y : {frame.height / 4, frame.height / 2, frame.height * 3 / 4})
        for (int x : {frame.width / 4, frame.width / 2, frame.width * 3 / 4})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3 + size_t(c)], color[size_t(c)],
                            3)
                    << "at " << x << "," << y << " channel " << c;
}

TEST_F(ProceduralPlay, TheDataBuildersMaterialIsGeneratedDrawnAndCached)
{
    PlayerHome home(m_Folder.path / "Bundle");
    ExpectSwatchDrawn(Play(home, "first"));

    const fs::path entry = CacheEntry(home);
    ASSERT_FALSE(entry.empty()) << "one cache entry for the one cached material";
    CachedOutput albedo, normal;
    ASSERT_TRUE(ReadCachedOutputFile(entry / "100.cache", albedo));
    ASSERT_TRUE(ReadCachedOutputFile(entry / "101.cache", normal));
    for (const CachedOutput* output : {&albedo, &normal})
    {
        EXPECT_EQ(output->width, kSwatchSide);
        EXPECT_EQ(output->height, kSwatchSide);
        EXPECT_EQ(output->format, 0) << "RGBA8";
        EXPECT_EQ(output->mips, 1);
        ASSERT_EQ(output->pixels.size(), size_t(kSwatchSide * kSwatchSide * 4));
    }
    for (int y : {0, 13, 31})
        for (int x : {0, 9, 20, 31})
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(albedo.pixels[size_t((y * kSwatchSide + x) * 4 + c)],
                            SwatchAlbedo((float(x) + 0.5f) / kSwatchSide, c), 1)
                    << x << "," << y << " channel " << c;
    // The normal is noise through height to normal: not flat.
    EXPECT_NE(std::memcmp(&normal.pixels[0], &normal.pixels[size_t(17 * 4)], 4), 0);

    // The next run draws what the cache holds: an albedo file rewritten
    // whole with other pixels is read, and nothing is written.
    const std::vector<uint8_t> normalBytes = ReadFileBytes(entry / "101.cache");
    const std::vector<uint8_t> green = SolidPixels(kSwatchSide * kSwatchSide, {0, 255, 0, 255});
    ASSERT_TRUE(RewriteCachedOutputFile(entry / "100.cache", green));
    const std::vector<uint8_t> greenBytes = ReadFileBytes(entry / "100.cache");
    ExpectQuadColor(Play(home, "second"), {0, 255, 0});
    EXPECT_EQ(ReadFileBytes(entry / "100.cache"), greenBytes);
    EXPECT_EQ(ReadFileBytes(entry / "101.cache"), normalBytes);

    // A damaged file is deleted, generated again and written whole; the
    // other output is still read from its file.
    fs::resize_file(entry / "101.cache", normalBytes.size() - 1);
    ExpectQuadColor(Play(home, "third"), {0, 255, 0});
    EXPECT_EQ(ReadFileBytes(entry / "101.cache"), normalBytes);
    EXPECT_EQ(ReadFileBytes(entry / "100.cache"), greenBytes);
}
} // namespace
