/*
 * Runs the media reader from opening to decoding on bytes held in memory. ExerciseMediaClip puts a
 * MemoryProvider behind a resource delegate, installs that on a loader and opens a clip through
 * it. Teardown goes the other way: the reader ends first, then the delegate is detached, and only
 * then do the locals behind it go.
 */
#pragma once

#include "Platform/Media/AssetResourceLoader.h"
#include "Platform/Media/ClipReader.h"
#include "Runtime/Platform/iOS/MediaLoaderBufferPool.h"
#include "Runtime/Platform/iOS/MediaLoaderResourceDelegate.h"
#include "Runtime/VirtualFileSystem/VideoDataFileProvider.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

// The input as a clip inside a data file: served under "corvavideo" by the
// media loader's resource delegate over a provider of the bytes, opened by
// the media layer, and a few frames and audio buffers of every track
// decoded.
namespace mediaclipexercise
{
// Reads from the caller's buffer without owning it, so the buffer must outlive the provider.
class MemoryProvider : public VideoDataProvider
{
public:
    MemoryProvider(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Init(const char*, uint64_t, uint64_t) override { return true; }
    uint64_t Read(uint64_t size, void* buffer) override
    {
        const uint64_t read = ReadAt(m_Position, size, buffer);
        m_Position += read;
        return read;
    }
    // Leaves m_Position alone. With 10 bytes, a read of 8 at position 6 copies 4, and one at 10
    // returns 0. The early return also keeps the subtraction from wrapping.
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override
    {
        if (position >= m_Size)
            return 0;
        const uint64_t count = std::min<uint64_t>(size, m_Size - position);
        std::memcpy(buffer, m_Data + position, static_cast<size_t>(count));
        return count;
    }
    // A target past the end still moves the position: with 10 bytes, Seek(12) returns false and
    // leaves it at 10, while Seek(10) succeeds.
    bool Seek(uint64_t position) override
    {
        m_Position = std::min<uint64_t>(position, m_Size);
        return position <= m_Size;
    }
    uint64_t GetSize() override { return m_Size; }
    uint64_t GetPosition() override { return m_Position; }

private:
    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Position = 0;
};
} // namespace mediaclipexercise

inline void ExerciseMediaClip(const uint8_t* data, size_t size)
{
    using mediaclipexercise::MemoryProvider;
    // Frames beyond this are refused as too large for a texture.
    media::SetMaxMediaFrameDimension(2048);
    MemoryProvider provider(data, size);
    // The callback answers with an empty function, so the work it is handed is dropped.
    MediaLoaderBufferPool pool([](std::function<void()>) { return std::function<void()>([] {}); });
    std::atomic<bool> tracksReady{false};
    MediaLoaderResourceDelegate delegate(provider, pool, tracksReady);
    media::AssetResourceLoader loader;
    loader.SetDelegate(&delegate, &media::GetGlobalDispatchQueue(media::kDispatchQueuePriorityHigh));
    {
        std::string error;
        std::unique_ptr<media::ClipReader> reader =
            media::ClipReader::OpenSource(loader.CreateClipSource("corvavideo://fuzz.bundle"), error);
        if (reader)
        {
            // Set only after the clip has opened, through the flag the delegate was constructed
            // with.
            tracksReady = true;
            for (size_t track = 0; track < reader->GetTracks().size(); ++track)
                reader->EnableTrack(track, error);
            for (size_t track = 0; track < reader->GetTracks().size(); ++track)
            {
                media::DecodedSample sample;
                // Stops at four samples or the first failed read, which bounds the work per track.
                for (int i = 0; i < 4 && reader->ReadNext(track, sample, error); ++i)
                {
                }
            }
            if (reader->SeekTo(media::MakeMediaTime(1, 2)))
            {
                media::DecodedSample sample;
                for (size_t track = 0; track < reader->GetTracks().size(); ++track)
                    reader->ReadNext(track, sample, error);
            }
        }
    }
    loader.SetDelegate(nullptr, nullptr);
    // Without this, the 2048 limit would stay in force after the function returns.
    media::SetMaxMediaFrameDimension(16384);
}
