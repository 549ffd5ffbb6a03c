#pragma once

#include <cstdint>

// The bytes of a download as an audio clip reads them while they arrive.
// The downloader fills it on its own thread; a reader holds the lock around
// every access, and a clip retains the stream while it refers to it.
class AudioDownloadStream
{
public:
    // The bytes downloaded so far and their count.
    virtual const uint8_t* GetBytes() const = 0;
    virtual uint32_t GetBytesDownloaded() const = 0;
    // The size the download announced; 0 when it announced none.
    virtual uint32_t GetExpectedSize() const = 0;
    virtual bool IsDone() const = 0;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void Retain() = 0;
    // The last release frees the stream.
    virtual void Release() = 0;

protected:
    ~AudioDownloadStream() = default;
};

// Holds the stream's lock for a scope.
class AudioDownloadStreamLock
{
public:
    explicit AudioDownloadStreamLock(AudioDownloadStream& stream) : m_Stream(stream) { m_Stream.Lock(); }
    ~AudioDownloadStreamLock() { m_Stream.Unlock(); }
    AudioDownloadStreamLock(const AudioDownloadStreamLock&) = delete;
    AudioDownloadStreamLock& operator=(const AudioDownloadStreamLock&) = delete;

private:
    AudioDownloadStream& m_Stream;
};
