/*
 * Binds paths to the handlers that serve them and forwards file operations to those handlers.
 * Setting a path normalises it, asks the file system for a handler and lets that handler bind
 * itself to the entry; later calls go through the stored pointers. An accessor wraps one entry and
 * passes it to the accessor handler, which does the actual open, read, write and close. The open
 * file travels as an opaque pointer in the entry, and copying an entry never copies that pointer.
 */
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

FileEntry::FileEntry()
    : m_Handler(nullptr), m_AccessorHandler(nullptr), m_OpenFile(nullptr), m_Error(kFileErrorNone), m_PathCut(false)
{
    m_Path[0] = '\0';
}

// Delegates first because Set releases any earlier binding and so reads m_Handler, which must
// already be null.
FileEntry::FileEntry(const char* path) : FileEntry()
{
    Set(path);
}

FileEntry::FileEntry(const FileEntry& other) : FileEntry()
{
    CopyFrom(other);
}

FileEntry& FileEntry::operator=(const FileEntry& other)
{
    // Without this check ReleaseBinding would empty the very path that is about to be copied.
    if (this == &other)
        return *this;
    ReleaseBinding();
    CopyFrom(other);
    return *this;
}

FileEntry::~FileEntry()
{
    if (m_Handler != nullptr)
        m_Handler->Release(*this);
}

// Release runs while the path and pointers are still in place, so the handler sees the entry as it
// was bound; the fields are cleared afterwards.
void FileEntry::ReleaseBinding()
{
    if (m_Handler != nullptr)
        m_Handler->Release(*this);
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
    m_OpenFile = nullptr;
    m_Error = kFileErrorNone;
    m_PathCut = false;
    m_Path[0] = '\0';
}

// Expects an entry with no binding, as left by the default constructor or ReleaseBinding; an
// existing one would be overwritten without a Release.
void FileEntry::CopyFrom(const FileEntry& other)
{
    std::memcpy(m_Path, other.m_Path, std::strlen(other.m_Path) + 1);
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    m_OpenFile = nullptr;
    m_Error = kFileErrorNone;
    m_PathCut = other.m_PathCut;
    // The copy makes its own Bind call, which pairs with the Release in its destructor.
    if (m_Handler != nullptr)
        m_Handler->Bind(*this);
}

void FileEntry::Set(const char* path)
{
    if (path == nullptr)
        path = "";
    // The path may point into this entry's own buffer, as in Set(GetPath()). ReleaseBinding writes
    // a terminator at its start, so the text is saved first.
    if (path >= m_Path && path < m_Path + kFileEntryPathCapacity)
    {
        char copy[kFileEntryPathCapacity];
        std::memcpy(copy, path, std::strlen(path) + 1);
        Set(copy);
        return;
    }
    ReleaseBinding();

    size_t length = std::strlen(path);
    // A path of 1039 characters fits whole; one of 1040 loses its last character and marks the
    // entry as cut.
    m_PathCut = length > kFileEntryMaxPathLength;
    if (m_PathCut)
        length = kFileEntryMaxPathLength;
    for (size_t i = 0; i < length; ++i)
        m_Path[i] = path[i] == '\\' ? '/' : path[i];
    m_Path[length] = '\0';

    FileSystem* fileSystem = GetFileSystem();
    // Before CreateFileSystem or after DestroyFileSystem the entry keeps its path but stays
    // unbound, so its operations fail.
    if (fileSystem == nullptr)
        return;
    // The handler is chosen for the path as the caller gave it.
    FileSystemHandler* handler = fileSystem->GetHandler(path);
    if (handler != nullptr)
        handler->Bind(*this);
}

bool FileEntry::RefuseIfCut()
{
    if (!m_PathCut)
        return false;
    m_Error = kFileErrorFailed;
    return true;
}

bool FileEntry::Exists()
{
    // The handler is tested first, so an unbound entry fails without touching m_Error, while a
    // bound but cut one records kFileErrorFailed. The operations below follow the same pattern.
    if (m_Handler == nullptr || RefuseIfCut())
        return false;
    return m_Handler->Exists(*this);
}

bool FileEntry::IsDirectory()
{
    if (m_Handler == nullptr || RefuseIfCut())
        return false;
    return m_Handler->IsDirectory(*this);
}

bool FileEntry::IsExistingDirectory()
{
    if (m_Handler == nullptr || RefuseIfCut())
        return false;
    return m_Handler->IsDirectory(*this) && m_Handler->Exists(*this);
}

bool FileEntry::CreateFile()
{
    if (m_Handler == nullptr || RefuseIfCut())
        return false;
    return m_Handler->CreateFile(*this);
}

bool FileEntry::CreateDirectory()
{
    if (m_Handler == nullptr || RefuseIfCut())
        return false;
    return m_Handler->CreateDirectory(*this);
}

bool FileEntry::Delete(bool recursive)
{
    if (m_Handler == nullptr || RefuseIfCut())
        return false;
    return m_Handler->Delete(*this, recursive);
}

bool FileEntry::SetFileFlags(uint32_t mask, uint32_t value)
{
    if (m_Handler == nullptr || RefuseIfCut())
        return false;
    return m_Handler->SetFileFlags(*this, mask, value);
}

bool FileEntry::IsLocked()
{
    if (m_Handler == nullptr || RefuseIfCut())
        return false;
    return m_Handler->IsLocked(*this);
}

uint64_t FileEntry::Size()
{
    // Zero means an empty file as well as a refused call; GetError tells a cut path apart.
    if (m_AccessorHandler == nullptr || RefuseIfCut())
        return 0;
    return m_AccessorHandler->Size(*this);
}

bool FileEntry::ReadWholeFile(core::string& out)
{
    if (m_Handler == nullptr || RefuseIfCut())
    {
        // Clears what the caller had in out, so old content is not taken for the file's.
        out.clear();
        return false;
    }
    return m_Handler->ReadWholeFile(*this, out);
}

bool FileEntry::Lock(int32_t mode, FileAccessor* holder)
{
    if (m_Handler == nullptr || RefuseIfCut())
        return false;
    if (!m_Handler->Lock(*this, mode))
        return false;
    // When the holder already wraps this entry, the file is where it belongs; going on would close
    // the file just locked.
    if (holder != nullptr && &holder->m_Entry != this)
    {
        holder->CloseBeforeReopen();
        holder->m_Entry = *this;
        // Must follow the assignment, which leaves the holder's entry without an open file.
        holder->m_Entry.m_OpenFile = m_OpenFile;
        holder->m_IsOpen = true;
        // Gives up this entry's pointer, so the file has a single owner that closes it.
        m_OpenFile = nullptr;
    }
    return true;
}

FileAccessor::FileAccessor() : m_IsOpen(false) {}

FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.GetAccessorHandler() != nullptr)
        m_Entry.GetAccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const char* path, int32_t permission, int32_t behaviour)
{
    CloseBeforeReopen();
    m_Entry.Set(path);
    return OpenEntry(permission, behaviour);
}

bool FileAccessor::Open(const FileEntry& entry, int32_t permission, int32_t behaviour)
{
    // Assigning m_Entry to itself does nothing, so a reopen from GetEntry() goes through a copy,
    // which gets a fresh binding and no old error.
    if (&entry == &m_Entry)
    {
        FileEntry copy(entry);
        return Open(copy, permission, behaviour);
    }
    CloseBeforeReopen();
    m_Entry = entry;
    return OpenEntry(permission, behaviour);
}

// A second open must not lose the file the first one left open.
void FileAccessor::CloseBeforeReopen()
{
    // Must run before m_Entry changes, since both the handler and the open file are found through
    // it.
    if (m_IsOpen && m_Entry.GetOpenFile() != nullptr && m_Entry.GetAccessorHandler() != nullptr)
        m_Entry.GetAccessorHandler()->Close(m_Entry);
}

bool FileAccessor::OpenEntry(int32_t permission, int32_t behaviour)
{
    m_Entry.SetOpenFile(nullptr);
    m_IsOpen = true;
    if (m_Entry.RefuseIfCut())
        return false;
    // No handler took the path; the error is set here because there is no handler to report one.
    if (m_Entry.GetAccessorHandler() == nullptr)
    {
        m_Entry.SetError(kFileErrorFailed);
        return false;
    }
    return m_Entry.GetAccessorHandler()->Open(m_Entry, permission, behaviour);
}

bool FileAccessor::Close()
{
    // Closing an accessor that was never opened counts as success.
    if (!m_IsOpen)
        return true;
    if (m_Entry.GetAccessorHandler() == nullptr)
        return false;
    return m_Entry.GetAccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* outCount)
{
    // Without a handler the call fails and outCount is not written, so callers check the result
    // before using the count. ReadAt, Write and WriteAt behave alike.
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Read(m_Entry, size, buffer, outCount);
}

bool FileAccessor::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->ReadAt(m_Entry, offset, size, buffer, outCount);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t* outCount)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Write(m_Entry, size, data, outCount);
}

bool FileAccessor::WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* outCount)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->WriteAt(m_Entry, offset, size, data, outCount);
}

bool FileAccessor::Seek(int64_t offset, int32_t origin)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Position()
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr ? handler->Position(m_Entry) : 0;
}

uint64_t FileAccessor::Size()
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr ? handler->Size(m_Entry) : 0;
}
