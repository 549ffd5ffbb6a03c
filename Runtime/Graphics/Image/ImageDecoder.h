#pragma once

#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Images larger than this on either side are refused from their header,
// before anything is allocated for them: textures stop at this size too.
constexpr uint32_t kMaxDecodedImageSide = 16384;

// What the JPEG library may allocate for one decode. A progressive (or other
// multi-scan) file keeps every coefficient of the image while its scans
// arrive, 128 bytes per 8 x 8 block of each component: an image whose
// coefficients need more is refused from its header, and the library's own
// limit stops anything else. 256 MB holds a 9000 x 9000 image with
// subsampled colour, or 6500 x 6500 without.
constexpr size_t kMaxJpegDecoderMemory = size_t(256) * 1024 * 1024;
// The scans one JPEG may have; encoders write about ten, and each scan of a
// progressive file is another pass over the whole image.
constexpr int kMaxJpegScans = 100;

// Reads one encoded image (PNG or JPEG) from a source of bytes: the header
// first (size), then the pixels into a caller's buffer in one of a few
// 8-bit formats. Any failure leaves the decoder failed with a 0 x 0 size and
// a message naming the failure; a failed decoder does nothing more. Library
// errors come back through longjmp into the frames that read the header or
// decode, which hold no objects with destructors.
class ImageDecoder
{
public:
    // Returns how many bytes it delivered into buffer (at most count).
    typedef size_t (*ReadFunction)(void* state, void* buffer, size_t count);

    // Reads from the bytes at data; null data leaves the source empty.
    ImageDecoder(const uint8_t* data, size_t size);
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Takes another source and reads its header.
    virtual void SetSource(void* state, ReadFunction read);
    virtual void ReadHeader() = 0;
    // Writes height rows of width pixels, the first file row at the last
    // buffer row with flipY. Formats outside the decoder's list fail.
    virtual void Decode(uint8_t* pixels, int32_t rowBytes, bool flipY, TextureFormat format) = 0;

    bool IsFailed() const { return m_Failed; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    // Why the decoder failed ("" while it has not).
    const char* GetFailure() const { return m_Failure; }

    // Pulls bytes from the source; the libraries' callbacks read through it.
    size_t Read(void* buffer, size_t count) { return m_Read != nullptr ? m_Read(m_SourceState, buffer, count) : 0; }
    // Marks the decoder failed, keeping the first reason given.
    void Fail(const char* reason);

protected:
    // Whether the source holds anything at all (a null data pointer does not).
    bool HasSource() const { return m_Read != nullptr; }
    // A header the decoder refuses by size.
    bool SizeAllowed(uint32_t width, uint32_t height) const
    {
        return width > 0 && height > 0 && width <= kMaxDecodedImageSide && height <= kMaxDecodedImageSide;
    }

    struct MemoryReader
    {
        const uint8_t* pointer;
        size_t remaining;
    };
    static size_t ReadMemory(void* state, void* buffer, size_t count);

    bool m_Failed = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    void* m_SourceState = nullptr;
    ReadFunction m_Read = nullptr;
    MemoryReader m_Memory = {nullptr, 0};
    char m_Failure[200] = {};
};

// libpng 1.6: reads into ARGB32, RGBA32 or BGRA32 (16-bit samples stripped,
// palettes, grey and low bit depths expanded, transparency to alpha, gamma
// corrected for a screen gamma of 2.0, interlaced files de-interlaced).
class PngDecoder : public ImageDecoder
{
public:
    // Reads the header from the bytes.
    PngDecoder(const uint8_t* data, size_t size);
    ~PngDecoder() override;

    void ReadHeader() override;
    void Decode(uint8_t* pixels, int32_t rowBytes, bool flipY, TextureFormat format) override;

    // Records the library's message and jumps back (libpng's error callback).
    void LibraryError(const char* message);

private:
    void Release();

    void* m_Png = nullptr;
    void* m_Info = nullptr;
    // The row pointers of a decode; freed also when the library jumps back.
    uint8_t** m_Rows = nullptr;
};

// libjpeg-turbo: reads into RGB24, or through the library's extended colour
// spaces into RGBA32, ARGB32, BGR24 or BGRA32 (alpha 255). A stream that
// ends early is terminated with an end-of-image marker and decodes as far
// as the library makes of it.
class JpegDecoder : public ImageDecoder
{
public:
    // Reads the header from the bytes.
    JpegDecoder(const uint8_t* data, size_t size);
    ~JpegDecoder() override;

    void ReadHeader() override;
    void Decode(uint8_t* pixels, int32_t rowBytes, bool flipY, TextureFormat format) override;

private:
    void Release();

    // The library's decompress structure and our error manager (with the
    // jump buffer), both allocated by the engine.
    void* m_Decompress = nullptr;
    void* m_Error = nullptr;
};
