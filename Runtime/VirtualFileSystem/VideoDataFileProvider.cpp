/*
 * Serves a byte range of one file as if it were a whole video, and builds the URL that names a
 * video. Init opens the file and fixes the range; after that, callers use positions relative to
 * its start and m_Offset turns them into file positions. Both kinds of read are cut by RangeLeft,
 * so they share one limit. With no file open, reads and GetPosition give 0 and Seek gives false.
 */
#include "Runtime/VirtualFileSystem/VideoDataFileProvider.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <algorithm>
#include <cstring>

core::string MakeVideoDataURL(const char* path)
{
    core::string url(kVideoDataURLScheme, kMemVideo);
    url.append("://", 3);
    url.append(path, std::strlen(path));
    return url;
}

VideoDataFileProvider::VideoDataFileProvider() : m_File(nullptr), m_Path(kMemVideo), m_Size(0), m_Offset(0) {}

VideoDataFileProvider::~VideoDataFileProvider()
{
    CloseFile();
}

void VideoDataFileProvider::CloseFile()
{
    if (m_File == nullptr)
        return;
    m_File->Close();
    CORVA_DELETE(m_File, kMemVideo);
    m_File = nullptr;
}

bool VideoDataFileProvider::Init(const char* path, uint64_t offset, uint64_t size)
{
    // Init may be called again: the old file goes first, and the zeroed size leaves an empty range
    // if the open fails. The path and offset change only on success.
    CloseFile();
    m_Size = 0;
    m_File = CORVA_NEW(File, kMemVideo)();
    if (!m_File->Open(GetAbsolutePath(path).c_str(), kFilePermissionRead))
    {
        CORVA_DELETE(m_File, kMemVideo);
        m_File = nullptr;
        return false;
    }
    if (size == 0)
    {
        // An offset past the end leaves an empty range, never a wrapped one.
        const uint64_t length = m_File->GetFileLength();
        size = length > offset ? length - offset : 0;
    }
    m_Size = size;
    m_Offset = offset;
    m_Path.assign(path, std::strlen(path));
    // Seek adds m_Offset, so it must follow the assignments above.
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::RangeLeft(uint64_t position) const
{
    // A range that would run past the largest position is cut there.
    const uint64_t end = std::min(m_Size, UINT64_MAX - m_Offset);
    return position < end ? end - position : 0;
}

uint64_t VideoDataFileProvider::Read(uint64_t size, void* buffer)
{
    if (m_File == nullptr)
        return 0;
    const uint64_t count = std::min(size, RangeLeft(GetPosition()));
    if (count == 0)
        return 0;
    return m_File->Read(buffer, count);
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    if (m_File == nullptr)
        return 0;
    const uint64_t count = std::min(size, RangeLeft(position));
    if (count == 0)
        return 0;
    // A nonzero count means position is below UINT64_MAX - m_Offset, so the sum cannot wrap.
    return m_File->Read(m_Offset + position, buffer, count);
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (m_File == nullptr)
        return false;
    const uint64_t target = position < UINT64_MAX - m_Offset ? m_Offset + position : UINT64_MAX;
    // Reading no bytes at the target moves the file's position. Targets past the range are
    // accepted; RangeLeft is what stops reads there.
    m_File->Read(target, nullptr, 0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition()
{
    if (m_File == nullptr)
        return 0;
    const uint64_t position = m_File->GetPosition();
    return position > m_Offset ? position - m_Offset : 0;
}
