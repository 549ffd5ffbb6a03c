#pragma once

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <cstdint>

class FileAccessor;

// A path bound to the handler that owns it. Plain and copyable: a copy is
// bound again and starts without an open file or error.
class FileEntry
{
public:
    FileEntry();
    explicit FileEntry(const char* path);
    FileEntry(const FileEntry& other);
    FileEntry& operator=(const FileEntry& other);
    ~FileEntry();

    // Rebinds the entry to a new path (cut to 1039 characters, "\\" turned
    // into "/").
    void Set(const char* path);

    const char* GetPath() const { return m_Path; }
    FileSystemHandler* GetHandler() const { return m_Handler; }
    FileAccessorHandler* GetAccessorHandler() const { return m_AccessorHandler; }
    void SetBinding(FileSystemHandler* handler, FileAccessorHandler* accessorHandler)
    {
        m_Handler = handler;
        m_AccessorHandler = accessorHandler;
    }
    void* GetOpenFile() const { return m_OpenFile; }
    void SetOpenFile(void* file) { m_OpenFile = file; }
    int32_t GetError() const { return m_Error; }
    void SetError(int32_t error) { m_Error = error; }

    // A path that did not fit was cut; the cut path names another file, so
    // every operation on such an entry fails with kFileErrorFailed.
    bool IsPathCut() const { return m_PathCut; }
    // Sets kFileErrorFailed and answers true for a cut entry.
    bool RefuseIfCut();

    bool Exists();
    bool IsDirectory();
    bool IsExistingDirectory();
    bool CreateFile();
    bool CreateDirectory();
    bool Delete(bool recursive);
    bool SetFileFlags(uint32_t mask, uint32_t value);
    bool IsLocked();
    uint64_t Size();
    // The whole file into out; false (and out empty) when it cannot be read.
    bool ReadWholeFile(core::string& out);
    // On success with a holder, the holder takes over the locked open file,
    // which then stays open (and locked) as long as the holder.
    bool Lock(int32_t mode, FileAccessor* holder);

    // The names the core's file utilities use.
    bool CreateAsFile() { return CreateFile(); }
    bool CreateAsDirectory() { return CreateDirectory(); }
    bool SetFlags(uint32_t mask, uint32_t value) { return SetFileFlags(mask, value); }

private:
    void ReleaseBinding();
    void CopyFrom(const FileEntry& other);

    char m_Path[kFileEntryPathCapacity];
    FileSystemHandler* m_Handler;
    FileAccessorHandler* m_AccessorHandler;
    void* m_OpenFile;
    int32_t m_Error;
    bool m_PathCut;
};

// An open-file handle over an entry; destruction closes what it opened.
class FileAccessor
{
public:
    FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;
    virtual ~FileAccessor();

    bool Open(const char* path, int32_t permission, int32_t behaviour);
    bool Open(const FileEntry& entry, int32_t permission, int32_t behaviour);
    bool Close();

    bool Read(uint64_t size, void* buffer, uint64_t* outCount);
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount);
    bool Write(uint64_t size, const void* data, uint64_t* outCount);
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* outCount);
    bool Seek(int64_t offset, int32_t origin);
    uint64_t Position();
    uint64_t Size();

    FileEntry& GetEntry() { return m_Entry; }
    const FileEntry& GetEntry() const { return m_Entry; }
    bool IsOpen() const { return m_IsOpen; }

private:
    friend class FileEntry;
    bool OpenEntry(int32_t permission, int32_t behaviour);
    void CloseBeforeReopen();

    FileEntry m_Entry;
    bool m_IsOpen;
};
