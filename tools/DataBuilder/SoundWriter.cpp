/*
 * Takes recipe files through one pipeline: read the text, parse it, render mono samples, encode
 * them as Ogg Vorbis, append the bytes to the shared stream data and register a clip that points
 * at them. BuildSounds runs this recipe by recipe in path order; a fault in one recipe goes to the
 * error list and the loop moves on to the next. EncodeVorbis drives libvorbis and libogg and knows
 * nothing of clips or recipes. The clip object and the stream bytes are made after the checks that
 * can refuse a recipe.
 */
#include "tools/DataBuilder/SoundWriter.h"

#include "Game/Scripts/GameLiterals.h"
#include "Runtime/Audio/AudioClip.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/SoundSynth.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
// The clip's load types and its encoding as the clip stores them.
constexpr int kDecompressOnLoad = 0;
constexpr int kStreaming = 2;
constexpr int kVorbisCompression = 1;
// Vorbis's variable-bit-rate quality (-0.1..1): the sounds are short and
// simple; this keeps them clean at a small size.
constexpr float kVorbisQuality = 0.4f;
// Frames handed to the encoder per pass, which bounds the analysis buffer asked for.
constexpr size_t kEncodeChunk = 1024;

// The stream's serial number from the clip's name (FNV-1a), fixed across
// builds and distinct between clips.
int SerialOf(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    // Dropping the top bit keeps the value non-negative once it is an int.
    return static_cast<int>(hash & 0x7fffffff);
}

bool IsAssetName(const std::string& name)
{
    // The lambda takes unsigned char because isalnum is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}
} // namespace

std::vector<uint8_t> EncodeVorbis(const std::vector<float>& frames, int channels, int rate, float quality, int serial)
{
    std::vector<uint8_t> out;
    // Tested first because the frame count below divides by channels.
    if (channels <= 0)
        return out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_page page;
    auto emit = [&]
    {
        // The page points into memory owned by the ogg stream, which later stream calls may reuse,
        // so the bytes are copied out at once.
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    // A decoder needs these three packets, in this order, before any audio packet.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // The audio starts on a page of its own.
    while (ogg_stream_flush(&stream, &page) != 0)
        emit();

    // Whole frames: 7 floats in 2 channels count as 3 frames, and the odd float is not encoded.
    const size_t total = frames.size() / static_cast<size_t>(channels);
    bool ended = false;
    for (size_t done = 0; !ended;)
    {
        // 2500 frames go in as 1024, 1024 and 452, and the pass after that finds 0 left. With no
        // frames at all the first pass is already that last one.
        const size_t chunk = std::min(kEncodeChunk, total - done);
        // Writing 0 frames tells the encoder that the input has ended, so that it releases its
        // remaining blocks and marks the last packet as the end of the stream.
        if (chunk == 0)
            vorbis_analysis_wrote(&dsp, 0);
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            // Vorbis wants one array per channel, so the interleaved input is split: in stereo,
            // channel 1 of frame 3 comes from index 7.
            for (size_t i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = frames[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is asked for here, since the bitrate manager hands the packets out below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    emit();
                    ended = ended || ogg_page_eos(&page) != 0;
                }
            }
        }
        if (chunk == 0)
        {
            // Pageout yields a page once enough data has gathered; flush forces out whatever is
            // still held, so that the tail is not lost.
            while (ogg_stream_flush(&stream, &page) != 0)
                emit();
            ended = true;
        }
    }
    // Torn down in reverse of the set-up: the block refers to the dsp state and the dsp state to
    // the info, so the info goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

bool BuildSounds(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                 std::vector<std::string>& errors)
{
    namespace fs = std::filesystem;
    // The list may already hold errors from earlier steps; the result depends on those added here.
    const size_t errorsBefore = errors.size();
    const fs::path folder = fs::path(contentFolder) / GameLiterals::SoundsContentFolder;
    std::error_code failed;
    if (!fs::is_directory(folder, failed))
    {
        errors.push_back(std::string(GameLiterals::SoundsContentFolder) + ": the folder is missing");
        return false;
    }
    std::vector<fs::path> recipes;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            recipes.push_back(entry.path());
    // A folder that fails to open gives an empty range, so without this check it would look like a
    // folder with no recipes.
    if (failed)
    {
        errors.push_back(std::string(GameLiterals::SoundsContentFolder) + ": cannot be listed: " + failed.message());
        return false;
    }
    // Directory order is unspecified. Sorting fixes the order of the stream's contents, and so the
    // offsets, from build to build.
    std::sort(recipes.begin(), recipes.end());

    for (const fs::path& path : recipes)
    {
        const std::string name = path.stem().string();
        const std::string file = std::string(GameLiterals::SoundsContentFolder) + "/" + path.filename().string();
        if (!IsAssetName(name))
        {
            errors.push_back(file + ": recipe: the name is not letters, digits and underscores");
            continue;
        }
        const std::string assetName = GameLiterals::SoundAssetPrefix + name;
        if (assets.Find(assetName) != nullptr)
        {
            errors.push_back(file + ": recipe: the name " + assetName + " is taken");
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            errors.push_back(file + ": recipe: cannot be read");
            continue;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        soundsynth::Recipe recipe;
        // ParseRecipe has already added its reasons to errors.
        if (!soundsynth::ParseRecipe(text, file, recipe, errors))
            continue;
        const std::vector<float> samples = soundsynth::Render(recipe);
        // Also true for an empty vector, so a recipe that yields no samples is refused here too.
        if (std::none_of(samples.begin(), samples.end(), [](float s) { return s != 0.0f; }))
        {
            errors.push_back(file + ": recipe: it renders silent");
            continue;
        }
        const std::vector<uint8_t> encoded = EncodeVorbis(samples, 1, recipe.rate, kVorbisQuality, SerialOf(name));
        if (encoded.empty())
        {
            errors.push_back(file + ": recipe: the encoder refuses the rate " + std::to_string(recipe.rate));
            continue;
        }
        AudioClip* clip = made.New<AudioClip>();
        if (clip == nullptr)
        {
            errors.push_back(file + ": recipe: no clip could be made");
            continue;
        }
        // The clip's own name lacks the prefix; the prefixed name is the one it is registered and
        // looked up under.
        clip->SetName(name.c_str());
        clip->m_Channels = 1;
        clip->m_Frequency = recipe.rate;
        clip->m_BitsPerSample = 16;
        // In seconds: 11025 samples at a rate of 22050 give 0.5.
        clip->m_Length = static_cast<float>(samples.size()) / static_cast<float>(recipe.rate);
        clip->m_LoadType = recipe.streamed ? kStreaming : kDecompressOnLoad;
        clip->m_PreloadAudioData = true;
        clip->m_CompressionFormat = kVorbisCompression;
        clip->m_Resource.m_Source = ContentAssets::kStreamFile;
        // Offset and size together locate this clip's bytes in the shared stream, so the size must
        // be that of the very buffer appended.
        clip->m_Resource.m_Offset = assets.AppendStream(encoded);
        clip->m_Resource.m_Size = encoded.size();
        assets.Add(assetName, *clip);
    }
    return errors.size() == errorsBefore;
}
