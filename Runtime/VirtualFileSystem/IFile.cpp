/*
 * Lets a file entry drive an IFile through an adapter that opening ties to the entry and closing
 * destroys.
 */
#include "Runtime/VirtualFileSystem/IFile.h"

bool IFileAdapter::Open(FileEntry& entry, int32_t, int32_t)
{
    entry.SetOpenFile(m_File);
    return true;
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
    // Copied to a local because the adapter that holds the label is itself being freed; no member
    // may be touched afterwards.
    MemLabel label = m_Label;
    IFileAdapter* self = this;
    CORVA_DELETE(self, label);
    return result;
}

FileEntry MakeEntryOverFile(MemLabel label, IFile* file, bool ownsFile)
{
    FileEntry entry;
    IFileAdapter* adapter = CORVA_NEW(IFileAdapter, label)(label, file, ownsFile);
    entry.SetBinding(nullptr, adapter);
    return entry;
}
