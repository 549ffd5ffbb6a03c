/*
 * Serves the bytes of one sound from a file region or a memory block through the same read and
 * seek calls. A file is reached through four callbacks, with stdio versions standing in when the
 * caller's set is incomplete. Positions are counted from the start of the region; a seek just
 * records the new position, and the next file read moves the handle there before it loops over
 * short reads. An open must succeed before reading, and the destructor closes the file.
 */
#include "Platform/SoundKit/KitFile.h"
#include "Platform/SoundKit/KitCore.h"

#include <cstdio>
#include <cstring>

namespace soundkit
{
namespace
{
// stdio behind the same interface, for systems without file callbacks.
FMOD_RESULT F_CALLBACK StdioOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
{
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    if (std::fseek(file, 0, SEEK_END) != 0)
    {
        std::fclose(file);
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // ftell gives -1 on failure, and the size has to fit the callback's unsigned int.
    if (size < 0 || static_cast<unsigned long>(size) > 0xFFFFFFFFul)
    {
        std::fclose(file);
        return FMOD_ERR_FILE_BAD;
    }
    *filesize = static_cast<unsigned int>(size);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT F_CALLBACK StdioClose(void* handle, void*)
{
    std::fclose(static_cast<FILE*>(handle));
    return FMOD_OK;
}
FMOD_RESULT F_CALLBACK StdioRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    *bytesRead = static_cast<unsigned int>(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
    // A short count alone does not tell a read error from the end of the file; ferror does.
    if (*bytesRead < size)
        return std::ferror(static_cast<FILE*>(handle)) ? FMOD_ERR_FILE_BAD : FMOD_ERR_FILE_EOF;
    return FMOD_OK;
}
FMOD_RESULT F_CALLBACK StdioSeek(void* handle, unsigned int position, void*)
{
    return std::fseek(static_cast<FILE*>(handle), static_cast<long>(position), SEEK_SET) == 0
               ? FMOD_OK
               : FMOD_ERR_FILE_COULDNOTSEEK;
}
} // namespace

ByteSource::~ByteSource()
{
    Close();
}

void ByteSource::Close()
{
    if (m_FileOpen)
        m_Callbacks.close(m_Handle, m_UserData);
    m_FileOpen = false;
    m_Handle = nullptr;
}

FMOD_RESULT ByteSource::OpenFile(const FileCallbacks& callbacks, const char* name, uint32_t offset, uint32_t length)
{
    if (name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_Callbacks = callbacks;
    // One absent callback replaces all four, so a handle from one set is not passed to another.
    if (!m_Callbacks.IsSet())
    {
        m_Callbacks.open = StdioOpen;
        m_Callbacks.close = StdioClose;
        m_Callbacks.read = StdioRead;
        m_Callbacks.seek = StdioSeek;
    }
    unsigned int fileSize = 0;
    FMOD_RESULT result = m_Callbacks.open(name, 0, &fileSize, &m_Handle, &m_UserData);
    if (result != FMOD_OK)
        return result == FMOD_ERR_FILE_EOF ? FMOD_ERR_FILE_BAD : result;
    // Set before the range check, so that the destructor closes the handle when the range is
    // refused.
    m_FileOpen = true;
    // A range that does not lie inside the file names other bytes than the
    // caller meant: refused rather than cut.
    if (offset > fileSize || (length != 0 && length > fileSize - offset))
        return FMOD_ERR_FILE_BAD;
    m_Base = offset;
    // Cannot wrap after the check above: offset 900 in a 1000-byte file leaves 100, and length 200
    // there was refused.
    uint64_t available = fileSize - offset;
    m_Size = length == 0 ? available : length;
    m_Position = 0;
    m_NeedSeek = true;
    return FMOD_OK;
}

FMOD_RESULT ByteSource::OpenMemory(const void* data, uint64_t length)
{
    if (data == nullptr && length != 0)
        return FMOD_ERR_INVALID_PARAM;
    m_Memory = static_cast<const uint8_t*>(data);
    m_Size = length;
    m_Position = 0;
    return FMOD_OK;
}

FMOD_RESULT ByteSource::Read(void* buffer, uint32_t size, uint32_t* bytesRead)
{
    *bytesRead = 0;
    uint64_t left = m_Size - m_Position;
    uint32_t wanted = size < left ? size : static_cast<uint32_t>(left);
    // A source that was not opened has size 0, so wanted is 0 and the null pointer is not touched.
    if (m_Memory != nullptr || !m_FileOpen)
    {
        if (wanted != 0)
            std::memcpy(buffer, m_Memory + m_Position, wanted);
        m_Position += wanted;
        *bytesRead = wanted;
        return wanted < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    if (m_NeedSeek)
    {
        FMOD_RESULT seek = m_Callbacks.seek(m_Handle, static_cast<unsigned int>(m_Base + m_Position), m_UserData);
        if (seek != FMOD_OK)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        m_NeedSeek = false;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (*bytesRead < wanted)
    {
        unsigned int got = 0;
        FMOD_RESULT result = m_Callbacks.read(m_Handle, out + *bytesRead, wanted - *bytesRead, &got, m_UserData);
        // A callback that claims more than was asked must not push the position past the region.
        if (got > wanted - *bytesRead)
            got = wanted - *bytesRead;
        *bytesRead += got;
        m_Position += got;
        // A successful read of no bytes counts as the end; otherwise the loop would spin.
        if (result == FMOD_ERR_FILE_EOF || (result == FMOD_OK && got == 0))
            break;
        if (result != FMOD_OK)
            return FMOD_ERR_FILE_BAD;
    }
    return *bytesRead < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT ByteSource::Seek(uint64_t position)
{
    // The end itself is a valid position; a read there gives no bytes and end of file.
    if (position > m_Size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    m_Position = position;
    m_NeedSeek = true;
    return FMOD_OK;
}

FMOD_RESULT ByteSource::ReadAll(uint8_t** data, uint64_t* size)
{
    *data = nullptr;
    *size = 0;
    FMOD_RESULT result = Seek(0);
    if (result != FMOD_OK)
        return result;
    uint8_t* buffer = static_cast<uint8_t*>(KitAlloc(m_Size, FMOD_MEMORY_SAMPLEDATA, "sound bytes"));
    if (buffer == nullptr)
        return FMOD_ERR_MEMORY;
    uint64_t done = 0;
    while (done < m_Size)
    {
        // Read takes a 32-bit size, so a 64-bit total goes in pieces of at most 1 MiB: 2.5 MiB
        // takes 1, 1 and 0.5.
        uint32_t chunk = m_Size - done > (1u << 20) ? (1u << 20) : static_cast<uint32_t>(m_Size - done);
        uint32_t got = 0;
        result = Read(buffer + done, chunk, &got);
        done += got;
        // A source that ends early is kept, with the size set to the bytes read; other errors free
        // the buffer.
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
        {
            KitFree(buffer, FMOD_MEMORY_SAMPLEDATA, "sound bytes");
            return result;
        }
        if (got < chunk)
            break;
    }
    *data = buffer;
    *size = done;
    return FMOD_OK;
}
} // namespace soundkit
