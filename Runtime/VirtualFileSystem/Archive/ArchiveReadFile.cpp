#include "Runtime/VirtualFileSystem/Archive/ArchiveReadFile.h"

#include "Runtime/VirtualFileSystem/Archive/ArchiveStorageReader.h"

#include <algorithm>

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* storage, const ArchiveNode* node)
    : m_Storage(storage), m_Node(node), m_Position(0)
{
    m_Storage->AddRef();
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::Close()
{
    if (m_Storage != nullptr)
    {
        m_Storage->ReleaseFile();
        m_Storage->Release();
        m_Storage = nullptr;
        // The node lives in the storage's directory, which may be gone now.
        m_Node = nullptr;
    }
    return true;
}

uint64_t ArchiveReadFile::Size()
{
    // A corrupt directory may hold a negative size; such a node is empty.
    return m_Node != nullptr && m_Node->size > 0 ? uint64_t(m_Node->size) : 0;
}

bool ArchiveReadFile::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount)
{
    if (outCount != nullptr)
        *outCount = 0;
    if (m_Storage == nullptr)
        return false;
    const uint64_t nodeSize = Size();
    if (offset > nodeSize)
        return false;
    const uint64_t wanted = std::min(size, nodeSize - offset);
    // Nothing left to read is the end of the node, wherever the node lies in
    // the archive.
    if (wanted == 0)
    {
        m_Position = offset;
        return true;
    }
    uint64_t count = 0;
    if (!m_Storage->Read(uint64_t(m_Node->offset) + offset, wanted, buffer, &count))
    {
        m_Position = offset;
        return false;
    }
    m_Position = offset + count;
    if (outCount != nullptr)
        *outCount = count;
    return true;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t* outCount)
{
    return ReadAt(m_Position, size, buffer, outCount);
}

bool ArchiveReadFile::Seek(int64_t offset, int32_t origin)
{
    const int64_t size = int64_t(Size());
    int64_t target = offset;
    bool overflow = false;
    if (origin == kFileSeekEnd)
        overflow = __builtin_sub_overflow(size, offset, &target);
    else if (origin == kFileSeekCurrent)
        overflow = __builtin_add_overflow(int64_t(m_Position), offset, &target);
    if (overflow || target < 0 || target >= size)
        return false;
    m_Position = uint64_t(target);
    return true;
}
