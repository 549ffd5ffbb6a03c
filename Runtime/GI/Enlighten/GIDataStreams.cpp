/*
 * Loads GI data files into kit objects through a one-page buffered stream over a FileAccessor. A
 * ReadGIDataFile call passes its wrapper to a shared template; the wrapper's type selects by
 * overload both the tag that ends the file name and the reader that builds the object. The
 * stream's single page is either a read cache or a buffer of bytes waiting to be written, and
 * m_Writing tells which. Switching direction empties the page, and transfers too large for it go
 * straight to the accessor. The accessor has to outlive the stream, because destruction can still
 * write.
 */
#include "Runtime/GI/Enlighten/GIDataStreams.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <algorithm>
#include <cstring>

// Direct transfers go in pieces the file layer takes in one call.
static constexpr uint64_t kGIStreamPieceSize = uint64_t(1) << 29;

// An empty file is at its end from the start (read-to-end then reads nothing).
CorvaGeoStream::CorvaGeoStream(FileAccessor& accessor)
    : m_Accessor(accessor), m_FileSize(accessor.Size()), m_AtEnd(m_FileSize == 0)
{
}

CorvaGeoStream::~CorvaGeoStream()
{
    if (m_Writing)
        Flush();
}

// Moves the position only and leaves the page alone. Waiting bytes still reach the right place,
// since Flush writes them at m_PageStart and not at m_Position. Negative positions clamp to 0.
bool CorvaGeoStream::Seek(int64_t position)
{
    m_Position = position < 0 ? 0 : uint64_t(position);
    return true;
}

// Loops because the accessor may deliver less than a piece. On a short file it returns false, but
// m_Position has advanced past the bytes that did arrive; Read relies on that to count whole
// elements.
bool CorvaGeoStream::ReadDirect(uint8_t* destination, uint64_t size)
{
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t piece = std::min(size - done, kGIStreamPieceSize);
        uint64_t got = 0;
        if (!m_Accessor.ReadAt(m_Position, piece, destination + done, &got) || got == 0)
            break;
        done += got;
        m_Position += got;
    }
    return done == size;
}

// Returns whole elements read, as fread does. A request is served from the cached page, else from
// a newly loaded page if it fits inside one, else directly into the destination.
size_t CorvaGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    if (m_Writing)
    {
        // Reading after writing: what was written goes out first and the
        // buffer becomes a read cache again.
        Flush();
        m_Writing = false;
        // A failed Flush keeps its length, so it is cleared here; otherwise unwritten bytes would
        // pass for cached file content.
        m_PageLength = 0;
    }
    const uint64_t n = uint64_t(elementSize) * uint64_t(count);
    if (n == 0)
        return 0;
    if (count != 0 && n / count != elementSize)
    {
        m_Good = false;
        return 0;
    }
    const bool cached = m_Position >= m_PageStart && m_Position + n <= m_PageStart + m_PageLength;
    if (!cached)
    {
        // The mask rounds down to a page boundary and needs kPageSize to be a power of two. With a
        // page of 4096, for example, position 5000 loads from 4096, and a request of up to 3192
        // bytes fits.
        const uint64_t pageStart = m_Position & ~(kPageSize - 1);
        if (m_Position + n <= pageStart + kPageSize)
        {
            uint64_t got = 0;
            if (!m_Accessor.ReadAt(pageStart, kPageSize, m_Page, &got))
            {
                m_PageLength = 0;
                m_Good = false;
                return 0;
            }
            m_PageStart = pageStart;
            m_PageLength = got;
        }
    }
    // Tested again because a page at the end of the file can come back short; such a request falls
    // through to the direct read.
    if (m_Position >= m_PageStart && m_Position + n <= m_PageStart + m_PageLength)
    {
        std::memcpy(destination, m_Page + (m_Position - m_PageStart), size_t(n));
        m_Position += n;
        // The end is flagged as soon as the last byte is consumed, not on the next attempt, so a
        // read-to-end loop stops without an extra empty read.
        if (m_Position >= m_FileSize)
            m_AtEnd = true;
        return count;
    }
    const uint64_t start = m_Position;
    if (ReadDirect(static_cast<uint8_t*>(destination), n))
    {
        if (m_Position >= m_FileSize)
            m_AtEnd = true;
        return count;
    }
    // The file ended inside the request.
    m_AtEnd = true;
    // With 10 bytes left and 4-byte elements, 2 elements are reported, though the position has
    // moved by all 10. Only a read that yields no whole element marks the stream bad.
    const size_t whole = size_t((m_Position - start) / elementSize);
    if (whole == 0)
        m_Good = false;
    return whole;
}

// Writes the waiting bytes at m_PageStart. On failure the length is kept, so the bytes stay in the
// page.
bool CorvaGeoStream::Flush()
{
    if (m_PageLength == 0)
        return true;
    uint64_t written = 0;
    const bool ok = m_Accessor.WriteAt(m_PageStart, m_PageLength, m_Page, &written) && written == m_PageLength;
    if (!ok)
    {
        m_Good = false;
        return false;
    }
    m_FileSize = std::max(m_FileSize, m_PageStart + m_PageLength);
    m_PageLength = 0;
    return true;
}

// Collects small writes in the page. Unlike the read cache, the page starts at the write position
// and not on a page boundary.
size_t CorvaGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    if (!m_Writing)
    {
        // The read cache is dropped: the buffer now holds bytes to write.
        m_Writing = true;
        m_PageLength = 0;
        m_PageStart = m_Position;
    }
    const uint64_t n = uint64_t(elementSize) * uint64_t(count);
    // Catches a wrapped product: 2^33 times 2^31 gives 0 in 64 bits, and 0 / 2^31 is not 2^33.
    if (count != 0 && n / count != elementSize)
    {
        m_Good = false;
        return 0;
    }
    // The buffered bytes must stay one gapless run. With a start of 100 and a length of 50, a
    // write at 150 appends, while one at 160 would leave ten stale bytes between, so the page goes
    // out first and restarts at 160.
    if (m_Position < m_PageStart || m_Position + n > m_PageStart + kPageSize || m_Position > m_PageStart + m_PageLength)
    {
        if (!Flush())
            return 0;
        m_PageStart = m_Position;
    }
    if (m_Position + n <= m_PageStart + kPageSize && m_Position <= m_PageStart + m_PageLength)
    {
        std::memcpy(m_Page + (m_Position - m_PageStart), source, size_t(n));
        // The maximum keeps the tail when earlier bytes are rewritten: with a start of 100 and a
        // length of 50, 4 bytes at 110 end at 14, and the length stays 50.
        m_PageLength = std::max(m_PageLength, m_Position + n - m_PageStart);
        m_Position += n;
        return count;
    }
    // Reached only when the data exceeds a whole page. The page is empty by now, so file order is
    // kept.
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < n)
    {
        const uint64_t piece = std::min(n - done, kGIStreamPieceSize);
        uint64_t written = 0;
        if (!m_Accessor.WriteAt(m_Position, piece, bytes + done, &written) || written == 0)
        {
            m_Good = false;
            return 0;
        }
        done += written;
        m_Position += written;
    }
    m_FileSize = std::max(m_FileSize, m_Position);
    return count;
}

// Reads a 32-bit count, then the records as raw memory, so the layout of ProbeSetPosition is the
// file format. A count of 10000 arrives as 4096, 4096 and 1808 records. A short read clears the
// array, leaving no partial set.
bool ProbeSetPositions::Read(Geo::IGeoStream& stream)
{
    uint32_t count = 0;
    if (stream.Read(&count, sizeof(count), 1) != 1)
        return false;
    // The array grows with the records that arrive, so a count larger than
    // the file holds costs no more than the file.
    const size_t kPiece = 4096;
    positions.clear();
    size_t got = 0;
    while (got < count)
    {
        const size_t piece = std::min<size_t>(kPiece, count - got);
        positions.resize_uninitialized(got + piece);
        if (stream.Read(positions.data() + got, sizeof(ProbeSetPosition), piece) != piece)
        {
            positions.clear();
            return false;
        }
        got += piece;
    }
    return true;
}

// Pairs with the GeoNew in the positions reader below; another deallocator would not match.
void FreeProbeSetPositions(ProbeSetPositions* positions)
{
    Geo::GeoDelete(positions);
}

// The argument only selects the overload. The tags form file names, so changing one stops existing
// files from being found.
const char* GetGIDataTag(const GIInputWorkspaceFile&)
{
    return "iws";
}
const char* GetGIDataTag(const GIVisibilityFile&)
{
    return "vis";
}
const char* GetGIDataTag(const GIRadSystemCoreFile&)
{
    return "rsc";
}
const char* GetGIDataTag(const GIMaterialDataFile&)
{
    return "caw";
}
const char* GetGIDataTag(const GIRGBXTextureFile&)
{
    return "rgb";
}
const char* GetGIDataTag(const GIChartMapFile&)
{
    return "ecm";
}
const char* GetGIDataTag(const GIRadProbeSetCoreFile&)
{
    return "rpc";
}
const char* GetGIDataTag(const GIProbePositionsFile&)
{
    return "pos";
}

core::string MakeGIDataExtension(const char* tag, int variant)
{
    core::string extension = tag;
    // These three kinds have one file per variant, so the variant name follows the tag; for the
    // others the variant is ignored. Compared by content, as the tag is a plain char pointer.
    if (std::strcmp(tag, "iws") == 0 || std::strcmp(tag, "rsc") == 0 || std::strcmp(tag, "rpc") == 0)
    {
        extension += ".";
        extension += GetGIDataVariantName(variant);
    }
    return extension;
}

// The unused first parameter lets the template choose a reader by file type.
static Enlighten::InputWorkspace* ReadGIObject(GIInputWorkspaceFile&, Geo::IGeoStream& s)
{
    return ReadInputWorkspace(s);
}
static GIVisibilityData* ReadGIObject(GIVisibilityFile&, Geo::IGeoStream& s)
{
    return ReadVisibilityData(s);
}
static Enlighten::RadSystemCore* ReadGIObject(GIRadSystemCoreFile&, Geo::IGeoStream& s)
{
    return ReadRadSystemCore(s);
}
static Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadGIObject(GIMaterialDataFile&, Geo::IGeoStream& s)
{
    return ReadClusterAlbedoWorkspaceMaterialData(s);
}
static Enlighten::RadProbeSetCore* ReadGIObject(GIRadProbeSetCoreFile&, Geo::IGeoStream& s)
{
    return ReadRadProbeSetCore(s);
}
static Geo::GeoRGBXTexture* ReadGIObject(GIRGBXTextureFile&, Geo::IGeoStream& s)
{
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    if (texture != nullptr && !texture->Load(s))
    {
        // A texture that fails to load is given back through its own Release, and null reports the
        // failure.
        texture->Release();
        texture = nullptr;
    }
    return texture;
}
static GIFloatBuffer* ReadGIObject(GIChartMapFile&, Geo::IGeoStream& s)
{
    GIFloatBuffer* buffer = GIFloatBuffer::Create(0, 0);
    if (!buffer->Read(s))
    {
        GIFloatBuffer::Free(buffer);
        buffer = nullptr;
    }
    return buffer;
}
static ProbeSetPositions* ReadGIObject(GIProbePositionsFile&, Geo::IGeoStream& s)
{
    ProbeSetPositions* positions = Geo::GeoNew<ProbeSetPositions>("ProbeSetPositions");
    if (positions != nullptr && !positions->Read(s))
    {
        FreeProbeSetPositions(positions);
        positions = nullptr;
    }
    return positions;
}

template <class File>
static bool ReadGIDataFileOf(File& out, const char* folder, const Hash128& hash, int variant, bool silent)
{
    // Cleared first, so a file that cannot be opened leaves null and not an old pointer.
    out.data = nullptr;
    const core::string name = MakeGIFileName(hash, MakeGIDataExtension(GetGIDataTag(out), variant).c_str());
    FileAccessor accessor;
    if (!OpenGIFile(accessor, folder, name.c_str(), silent))
        return false;
    {
        // The inner scope destroys the stream before Close, since the stream holds a reference to
        // the accessor.
        CorvaGeoStream stream(accessor);
        out.data = ReadGIObject(out, stream);
    }
    accessor.Close();
    if (out.data == nullptr && !silent)
    {
        LogReportFormat(kLogModeError, 0, "Failed reading from: '%s'.\n", name.c_str());
        return false;
    }
    return true;
}

// These overloads are the externally visible entry points; the template and the readers are local
// to this source file, so a new file type needs a tag, a reader and an overload here.
bool ReadGIDataFile(GIInputWorkspaceFile& out, const char* f, const Hash128& h, int v, bool s)
{
    return ReadGIDataFileOf(out, f, h, v, s);
}
bool ReadGIDataFile(GIVisibilityFile& out, const char* f, const Hash128& h, int v, bool s)
{
    return ReadGIDataFileOf(out, f, h, v, s);
}
bool ReadGIDataFile(GIRadSystemCoreFile& out, const char* f, const Hash128& h, int v, bool s)
{
    return ReadGIDataFileOf(out, f, h, v, s);
}
bool ReadGIDataFile(GIMaterialDataFile& out, const char* f, const Hash128& h, int v, bool s)
{
    return ReadGIDataFileOf(out, f, h, v, s);
}
bool ReadGIDataFile(GIRGBXTextureFile& out, const char* f, const Hash128& h, int v, bool s)
{
    return ReadGIDataFileOf(out, f, h, v, s);
}
bool ReadGIDataFile(GIChartMapFile& out, const char* f, const Hash128& h, int v, bool s)
{
    return ReadGIDataFileOf(out, f, h, v, s);
}
bool ReadGIDataFile(GIRadProbeSetCoreFile& out, const char* f, const Hash128& h, int v, bool s)
{
    return ReadGIDataFileOf(out, f, h, v, s);
}
bool ReadGIDataFile(GIProbePositionsFile& out, const char* f, const Hash128& h, int v, bool s)
{
    return ReadGIDataFileOf(out, f, h, v, s);
}
