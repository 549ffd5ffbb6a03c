/*
 * Gives reference-counted memory contents the behaviour of an open file. MemoryFile adds the
 * permission checks and the current position, while the contents object stores the bytes and does
 * its own locking. Read and Write pass m_Position to ReadAt and WriteAt, which move it on, so
 * positioned calls also change where the next sequential call starts.
 */
#include "Runtime/VirtualFileSystem/MemoryFile.h"

#include "Runtime/VirtualFileSystem/MemoryFileData.h"

MemoryFile::MemoryFile(MemLabel label, MemoryFileData* contents, int32_t permission)
    : m_Contents(contents), m_Permission(permission), m_Label(label), m_Position(0)
{
    // Contents passed in gain a reference for this file; newly made ones already carry their
    // creator's, so adding another would leak them.
    if (m_Contents != nullptr)
        m_Contents->AddRef();
    else
        m_Contents = CORVA_NEW(MultiBlocksMemoryFileData, label)(label, MultiBlocksMemoryFileData::kDefaultBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Contents != nullptr)
    {
        m_Contents->Release();
        // Clearing the pointer makes a second Close harmless, which matters because the destructor
        // closes too.
        m_Contents = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount)
{
    if (m_Contents == nullptr || m_Permission == kFilePermissionWrite || m_Permission == kFilePermissionAppend)
        return false;
    if (outCount != nullptr)
        *outCount = 0;
    // Reading at or past the end succeeds with a count of 0 and leaves m_Position where it was.
    if (offset >= m_Contents->GetSize())
        return true;
    const uint64_t count = m_Contents->Read(offset, size, buffer);
    m_Position = offset + count;
    if (outCount != nullptr)
        *outCount = count;
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* outCount)
{
    return ReadAt(m_Position, size, buffer, outCount);
}

bool MemoryFile::WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* outCount)
{
    if (m_Contents == nullptr || m_Permission == kFilePermissionRead)
        return false;
    // The contents may take fewer bytes than asked and the call still returns true, so callers
    // need outCount to notice a short write.
    const uint64_t count = m_Contents->Write(offset, size, data);
    m_Position = offset + count;
    if (outCount != nullptr)
        *outCount = count;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t* outCount)
{
    return WriteAt(m_Position, size, data, outCount);
}

bool MemoryFile::Seek(int64_t offset, int32_t origin)
{
    if (m_Contents == nullptr)
        return false;
    const uint64_t total = m_Contents->GetSize();
    int64_t target;
    // From the end, the offset counts backwards: with 100 bytes, an offset of 10 lands on 90.
    if (origin == kFileSeekEnd)
        target = int64_t(total) - offset;
    else if (origin == kFileSeekCurrent)
        target = int64_t(m_Position) + offset;
    else
        target = offset;
    // The end itself is a valid target, so a following write appends; a refused seek keeps the old
    // position.
    if (target < 0 || uint64_t(target) > total)
        return false;
    m_Position = uint64_t(target);
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Contents == nullptr || m_Permission == kFilePermissionRead)
        return false;
    // m_Position is not adjusted, so after shrinking it can lie beyond the end.
    m_Contents->SetSize(length);
    return true;
}

uint64_t MemoryFile::Size()
{
    return m_Contents != nullptr ? m_Contents->GetSize() : 0;
}

FileEntry MakeMemoryBufferEntry(MemLabel label, int32_t permission, void* pointer, uint64_t size, bool takeOwnership)
{
    SingleBlockMemoryFileData* contents =
        CORVA_NEW(SingleBlockMemoryFileData, label)(label, pointer, size, takeOwnership);
    MemoryFile* file = CORVA_NEW(MemoryFile, label)(label, contents, permission);
    // The file holds its own reference by now; dropping the creator's leaves the file's Close to
    // release the contents.
    contents->Release();
    return MakeEntryOverFile(label, file, true);
}
