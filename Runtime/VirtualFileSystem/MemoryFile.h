#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/IFile.h"

class MemoryFileData;

// An open file over memory contents; holds one reference to them until Close.
class MemoryFile : public IFile
{
public:
    // Without contents, new multi-block contents of its own.
    MemoryFile(MemLabel label, MemoryFileData* contents, int32_t permission);
    ~MemoryFile() override;

    bool IsOpen() override { return m_Contents != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool Read(uint64_t size, void* buffer, uint64_t* outCount) override;
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* outCount) override;
    bool Write(uint64_t size, const void* data, uint64_t* outCount) override;
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    bool QueryTrue() override { return true; }

    MemoryFileData* GetContents() const { return m_Contents; }

private:
    MemoryFileData* m_Contents;
    int32_t m_Permission;
    MemLabel m_Label;
    uint64_t m_Position;
};

// An entry over a memory buffer: closing it frees the file and, with it, the
// contents (and the buffer when ownership was taken).
FileEntry MakeMemoryBufferEntry(MemLabel label, int32_t permission, void* pointer, uint64_t size, bool takeOwnership);
