#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class File;

// The URL scheme under which the app shell's media player asks the engine
// for a video's bytes: "corvavideo://" followed by the path.
constexpr const char* kVideoDataURLScheme = "corvavideo";
core::string MakeVideoDataURL(const char* path);

// The bytes of one video for the platform's media player.
class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() = default;
    virtual bool Init(const char* path, uint64_t offset, uint64_t size) = 0;
    virtual uint64_t Read(uint64_t size, void* buffer) = 0;
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetPosition() = 0;
};

// A video stored as a byte range of a larger file of the virtual file system.
// Positions count from the start of the range, and no read leaves it.
class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider();
    ~VideoDataFileProvider() override;
    VideoDataFileProvider(const VideoDataFileProvider&) = delete;
    VideoDataFileProvider& operator=(const VideoDataFileProvider&) = delete;

    // Size 0 takes the rest of the file after offset.
    bool Init(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t size, void* buffer) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() override { return m_Size; }
    uint64_t GetPosition() override;

    const core::string& GetPath() const { return m_Path; }
    uint64_t GetOffset() const { return m_Offset; }

private:
    void CloseFile();
    // Bytes of the range left from position, clamped to 0 past its end.
    uint64_t RangeLeft(uint64_t position) const;

    File* m_File;
    core::string m_Path;
    uint64_t m_Size;
    uint64_t m_Offset;
};
