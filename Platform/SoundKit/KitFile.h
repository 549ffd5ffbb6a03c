#pragma once

#include "Platform/SoundKit/SoundKit.h"

#include <cstdint>

namespace soundkit
{
struct FileCallbacks
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
    bool IsSet() const { return open != nullptr && close != nullptr && read != nullptr && seek != nullptr; }
};

// The bytes of one sound: a region of a file (through the caller's file
// callbacks, or stdio without them) or of memory. Reads and seeks never leave
// the region, whatever a header inside it claims.
class ByteSource
{
public:
    ByteSource() = default;
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // length 0: to the end of the file.
    FMOD_RESULT OpenFile(const FileCallbacks& callbacks, const char* name, uint32_t offset, uint32_t length);
    // The memory must outlive the source (the sound keeps its own copy).
    FMOD_RESULT OpenMemory(const void* data, uint64_t length);

    FMOD_RESULT Read(void* buffer, uint32_t size, uint32_t* bytesRead);
    FMOD_RESULT Seek(uint64_t position);
    uint64_t Tell() const { return m_Position; }
    uint64_t Size() const { return m_Size; }
    // Reads everything into a kit buffer of sample-data memory (freed with KitFree).
    FMOD_RESULT ReadAll(uint8_t** data, uint64_t* size);

private:
    void Close();

    FileCallbacks m_Callbacks;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    bool m_FileOpen = false;
    const uint8_t* m_Memory = nullptr;
    uint64_t m_Base = 0;
    uint64_t m_Size = 0;
    uint64_t m_Position = 0;
    bool m_NeedSeek = false;
};
} // namespace soundkit
