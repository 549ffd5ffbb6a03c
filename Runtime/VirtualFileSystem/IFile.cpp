#include "Runtime/VirtualFileSystem/IFile.h"

namespace
{
IFile* FileOf(FileEntry& entry)
{
    return static_cast<IFile*>(entry.GetOpenFile());
}
} // namespace

bool IFileAdapter::Open(FileEntry& entry, int32_t, int32_t)
{
    entry.SetOpenFile(m_File);
    return true;
}

bool IFileAdapter::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->ReadAt(offset, size, buffer, outCount);
}

bool IFileAdapter::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->Read(size, buffer, outCount);
}

bool IFileAdapter::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* outCount)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->WriteAt(offset, size, data, outCount);
}

bool IFileAdapter::Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* outCount)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->Write(size, data, outCount);
}

bool IFileAdapter::Close(FileEntry& entry)
{
    bool result = true;
    if (m_OwnsFile && m_File != nullptr)
    {
        result = m_File->Close();
        CORVA_DELETE(m_File, m_Label);
    }
    entry.SetOpenFile(nullptr);
    entry.SetBinding(entry.GetHandler(), nullptr);
    MemLabel label = m_Label;
    IFileAdapter* self = this;
    CORVA_DELETE(self, label);
    return result;
}

bool IFileAdapter::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->Seek(offset, origin);
}

uint64_t IFileAdapter::Position(FileEntry& entry)
{
    IFile* file = FileOf(entry);
    return file != nullptr ? file->Position() : 0;
}

bool IFileAdapter::SetLength(FileEntry& entry, uint64_t length)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->SetLength(length);
}

uint64_t IFileAdapter::Size(FileEntry& entry)
{
    IFile* file = FileOf(entry);
    return file != nullptr ? file->Size() : 0;
}

FileEntry MakeEntryOverFile(MemLabel label, IFile* file, bool ownsFile)
{
    FileEntry entry;
    IFileAdapter* adapter = CORVA_NEW(IFileAdapter, label)(label, file, ownsFile);
    entry.SetBinding(nullptr, adapter);
    return entry;
}
