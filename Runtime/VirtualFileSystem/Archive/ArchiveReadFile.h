#pragma once

#include "Runtime/VirtualFileSystem/Archive/ArchiveFormat.h"
#include "Runtime/VirtualFileSystem/IFile.h"

class ArchiveStorageReader;

// One open node of an archive. Holds a reference to the storage while open;
// one position, for one thread at a time.
class ArchiveReadFile : public IFile
{
public:
    // Takes a reference to the storage.
    ArchiveReadFile(ArchiveStorageReader* storage, const ArchiveNode* node);
    ~ArchiveReadFile() override;

    bool IsOpen() override { return m_Storage != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool Read(uint64_t size, void* buffer, uint64_t* outCount) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override;
    bool QueryTrue() override { return true; }

private:
    ArchiveStorageReader* m_Storage;
    const ArchiveNode* m_Node;
    uint64_t m_Position;
};
