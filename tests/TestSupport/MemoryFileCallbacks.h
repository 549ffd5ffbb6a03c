#pragma once

#include "Platform/SoundKit/SoundKit.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The sound kit's file callbacks over bytes in memory: an open callback makes
// a cursor (with new) as the handle; these read, seek and delete it.
struct MemoryFileCursor
{
    const std::vector<uint8_t>* bytes;
    size_t position;
};

inline FMOD_RESULT F_CALLBACK MemoryFileClose(void* handle, void*)
{
    delete static_cast<MemoryFileCursor*>(handle);
    return FMOD_OK;
}

inline FMOD_RESULT F_CALLBACK MemoryFileRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
{
    MemoryFileCursor* file = static_cast<MemoryFileCursor*>(handle);
    size_t left = file->bytes->size() - std::min(file->position, file->bytes->size());
    size_t count = std::min<size_t>(size, left);
    if (count != 0)
        std::memcpy(buffer, file->bytes->data() + file->position, count);
    file->position += count;
    *read = static_cast<unsigned int>(count);
    return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

inline FMOD_RESULT F_CALLBACK MemoryFileSeek(void* handle, unsigned int position, void*)
{
    MemoryFileCursor* file = static_cast<MemoryFileCursor*>(handle);
    if (position > file->bytes->size())
        return FMOD_ERR_FILE_COULDNOTSEEK;
    file->position = position;
    return FMOD_OK;
}
