#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <cstdint>

// An abstract open file (memory files, files inside archives).
class IFile
{
public:
    IFile() = default;
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;
    virtual ~IFile() = default;

    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* outCount) = 0;
    virtual bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* outCount) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t* outCount) = 0;
    // Origin 3 counts back from the end: the target is size - offset.
    virtual bool Seek(int64_t offset, int32_t origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool QueryTrue() = 0;
};

// The open-file operations of a handler whose entries hold a File (an IFile)
// as their open file: each goes to that file, and fails, or gives 0, when
// none is open. Open and Close stay the handler's own.
template <class Handler, class File> class IFileOperations : public Handler
{
public:
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount) override
    {
        File* file = OpenFileOf(entry);
        return file != nullptr && file->ReadAt(offset, size, buffer, outCount);
    }
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) override
    {
        File* file = OpenFileOf(entry);
        return file != nullptr && file->Read(size, buffer, outCount);
    }
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* outCount) override
    {
        File* file = OpenFileOf(entry);
        return file != nullptr && file->WriteAt(offset, size, data, outCount);
    }
    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* outCount) override
    {
        File* file = OpenFileOf(entry);
        return file != nullptr && file->Write(size, data, outCount);
    }
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override
    {
        File* file = OpenFileOf(entry);
        return file != nullptr && file->Seek(offset, origin);
    }
    uint64_t Position(FileEntry& entry) override
    {
        File* file = OpenFileOf(entry);
        return file != nullptr ? file->Position() : 0;
    }
    bool SetLength(FileEntry& entry, uint64_t length) override
    {
        File* file = OpenFileOf(entry);
        return file != nullptr && file->SetLength(length);
    }
    uint64_t Size(FileEntry& entry) override
    {
        File* file = OpenFileOf(entry);
        return file != nullptr ? file->Size() : 0;
    }

protected:
    static File* OpenFileOf(FileEntry& entry) { return static_cast<File*>(entry.GetOpenFile()); }
};

// Lets an IFile be read through a FileAccessor. The adapter lives for one
// open and close: closing destroys it (and the file, when it owns it).
class IFileAdapter : public IFileOperations<FileAccessorHandler, IFile>
{
public:
    IFileAdapter(MemLabel label, IFile* file, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

    bool Open(FileEntry& entry, int32_t permission, int32_t behaviour) override;
    bool Close(FileEntry& entry) override;

private:
    IFile* m_File;
    MemLabel m_Label;
    bool m_OwnsFile;
};

// An entry with an empty path and no handler whose open-file operations go
// to the file. Open it once; closing it frees the adapter.
FileEntry MakeEntryOverFile(MemLabel label, IFile* file, bool ownsFile);
