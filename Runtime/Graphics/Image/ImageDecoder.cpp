/*
 * Decodes PNG and JPEG streams through libpng and libjpeg into a caller's 8-bit pixel buffer. A
 * decoder parses the header when constructed and keeps the library state open until Decode, which
 * continues the same stream, writes the rows and releases that state. Bytes reach the libraries
 * through callbacks that call ImageDecoder::Read. Errors travel back the other way: a callback
 * records the message with Fail, then jumps to the setjmp of the ReadHeader or Decode call that is
 * running, which releases everything.
 */
#include "Runtime/Graphics/Image/ImageDecoder.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace
{
// Ancillary chunks (text, profiles) the PNG reader may allocate for; image
// data streams through in small pieces and is not limited by it.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8u * 1024u * 1024u;

// The JPEG source reads this much at a time; its buffer has room for the
// end-of-image marker behind a full read.
constexpr size_t kJpegReadChunk = 65536;

// The class stores its libpng structures as void pointers, so its header does not need png.h; this
// restores the type.
png_structp Png(void* handle)
{
    return static_cast<png_structp>(handle);
}

// The error pointer is the one ReadHeader passed to png_create_read_struct. LibraryError ends in a
// jump, because libpng does not allow its error callback to return.
void PngErrorCallback(png_structp png, png_const_charp message)
{
    static_cast<PngDecoder*>(png_get_error_ptr(png))->LibraryError(message);
}

// Warnings do not fail a decode and are not worth a report.
void PngWarningCallback(png_structp, png_const_charp) {}

void PngReadCallback(png_structp png, png_bytep data, size_t length)
{
    // The cast must name the same type that ReadHeader converted to void*, which is ImageDecoder
    // and not PngDecoder.
    auto* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    // A libpng read callback cannot report a short count, so a source that ends early has to
    // become an error here.
    if (decoder->Read(data, length) < length)
        png_error(png, "Read Error");
}

struct JpegErrorManager
{
    // Must stay the first member: the callbacks get only info->err, a pointer to this field, and
    // cast it to the whole manager.
    jpeg_error_mgr library;
    jmp_buf jump;
    ImageDecoder* decoder;
    jpeg_progress_mgr progress;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->output_message)(info);
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    // Record the message before jumping: the setjmp branch calls Fail with a generic text, which
    // counts only if no reason is held yet.
    manager->decoder->Fail(message);
    std::longjmp(manager->jump, 1);
}

// Called as the library reads on: a file past the scan bound ends there.
void JpegProgress(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    // With the bound at 100, scan 100 still passes and scan 101 ends the decode.
    if (decompress->input_scan_number <= kMaxJpegScans)
        return;
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    char message[80];
    std::snprintf(message, sizeof(message), "the JPEG image has more scans than allowed (%d)", kMaxJpegScans);
    manager->decoder->Fail(message);
    std::longjmp(manager->jump, 1);
}

// The coefficient buffers the library makes for a file that it must read
// whole before the first row comes out (several scans); 0 for one scan.
uint64_t JpegWholeImageBytes(const jpeg_decompress_struct& info)
{
    // One sequential scan with all components decodes row by row. A sequential file that spreads
    // its components over several scans is buffered like a progressive one.
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    uint64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i)
    {
        const jpeg_component_info& component = info.comp_info[i];
        const uint64_t h = uint64_t(component.h_samp_factor);
        const uint64_t v = uint64_t(component.v_samp_factor);
        // Block counts round up to a multiple of the sampling factor. For 9000 x 9000 with colour
        // halved both ways, luma has 1125 blocks a side, rounded to 1126, and each colour
        // component has 563. That makes 162,288,128 + 2 * 40,572,032 = 243,432,192 bytes, which is
        // within the 256 MB limit.
        const uint64_t columns = (uint64_t(component.width_in_blocks) + h - 1) / h * h;
        const uint64_t rows = (uint64_t(component.height_in_blocks) + v - 1) / v * v;
        bytes += columns * rows * sizeof(JBLOCK);
    }
    return bytes;
}

// The library's source manager over the decoder's source. Every fill that
// delivers less than a full read appends an end-of-image marker, so the
// library always sees a terminated stream.
struct JpegMemorySource
{
    // Must stay first, since JpegFillInputBuffer casts info->src back to the whole structure.
    jpeg_source_mgr library;
    ImageDecoder* decoder;
    JOCTET buffer[kJpegReadChunk + 2];
};

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

boolean JpegFillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JpegMemorySource*>(info->src);
    size_t count = source->decoder->Read(source->buffer, kJpegReadChunk);
    if (count < kJpegReadChunk)
    {
        // An exhausted source gives count 0, so the buffer then holds just the two marker bytes. A
        // full read gets no marker; if the data ended exactly there, the next fill supplies it.
        source->buffer[count] = 0xFF;
        source->buffer[count + 1] = JPEG_EOI;
        count += 2;
    }
    source->library.next_input_byte = source->buffer;
    source->library.bytes_in_buffer = count;
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& source = *info->src;
    size_t remaining = size_t(count);
    // Skips may run past the buffer. With 100 bytes left and 150 to skip, the loop drops the 100,
    // refills, and the lines below step over the other 50.
    while (remaining > source.bytes_in_buffer)
    {
        remaining -= source.bytes_in_buffer;
        JpegFillInputBuffer(info);
    }
    source.next_input_byte += remaining;
    source.bytes_in_buffer -= remaining;
}
} // namespace

ImageDecoder::ImageDecoder(const uint8_t* data, size_t size)
{
    // The header is not read here because ReadHeader is virtual and the derived part does not
    // exist yet; each derived constructor calls it.
    if (data != nullptr)
    {
        m_Memory = {data, size};
        m_SourceState = &m_Memory;
        m_Read = &ReadMemory;
    }
}

void ImageDecoder::SetSource(void* state, ReadFunction read)
{
    // Only the pointer is kept, and Decode goes on reading through it, so the state must stay
    // alive until decoding is done.
    m_SourceState = state;
    m_Read = read;
    ReadHeader();
}

size_t ImageDecoder::ReadMemory(void* state, void* buffer, size_t count)
{
    auto* reader = static_cast<MemoryReader*>(state);
    const size_t copied = std::min(count, reader->remaining);
    // Returning less than count, down to 0 at the end, is how callers learn that the data has run
    // out.
    if (copied > 0)
        std::memcpy(buffer, reader->pointer, copied);
    reader->pointer += copied;
    reader->remaining -= copied;
    return copied;
}

void ImageDecoder::Fail(const char* reason)
{
    // The first reason is the most specific one; later calls from the cleanup branches leave it in
    // place. Text longer than the buffer is cut.
    if (!m_Failed)
        std::snprintf(m_Failure, sizeof(m_Failure), "%s", reason);
    m_Failed = true;
    m_Width = 0;
    m_Height = 0;
}

PngDecoder::PngDecoder(const uint8_t* data, size_t size) : ImageDecoder(data, size)
{
    ReadHeader();
}

PngDecoder::~PngDecoder()
{
    Release();
}

// Can be called at any stage and repeatedly, since each pointer is checked and then cleared.
// m_Rows is non-null here only when a decode was left by a jump.
void PngDecoder::Release()
{
    if (m_Rows != nullptr)
        CORVA_FREE(kMemTempAlloc, m_Rows);
    m_Rows = nullptr;
    if (m_Png != nullptr)
    {
        png_structp png = Png(m_Png);
        png_infop info = static_cast<png_infop>(m_Info);
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
    m_Png = nullptr;
    m_Info = nullptr;
}

void PngDecoder::LibraryError(const char* message)
{
    Fail(message);
    png_longjmp(Png(m_Png), 1);
}

void PngDecoder::ReadHeader()
{
    if (m_Failed)
        return;
    Release();
    if (!HasSource())
        return Fail("no data");
    // The library's error callback records the message (for the caller's
    // report) instead of printing it, then jumps back here.
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngErrorCallback, &PngWarningCallback);
    if (m_Png == nullptr)
        return Fail("the PNG reader could not be created");
    m_Info = png_create_info_struct(Png(m_Png));
    if (m_Info == nullptr)
    {
        Release();
        return Fail("the PNG reader could not be created");
    }
    // Errors raised by the libpng calls below land here. LibraryError has stored the real message
    // by then, so this Fail normally changes nothing.
    if (setjmp(png_jmpbuf(Png(m_Png))))
    {
        Fail("PNG error");
        Release();
        return;
    }
    png_set_user_limits(Png(m_Png), kMaxDecodedImageSide, kMaxDecodedImageSide);
    png_set_chunk_malloc_max(Png(m_Png), kMaxPngChunkBytes);
    png_set_read_fn(Png(m_Png), static_cast<ImageDecoder*>(this), &PngReadCallback);
    png_read_info(Png(m_Png), static_cast<png_infop>(m_Info));
    const uint32_t width = png_get_image_width(Png(m_Png), static_cast<png_infop>(m_Info));
    const uint32_t height = png_get_image_height(Png(m_Png), static_cast<png_infop>(m_Info));
    if (!SizeAllowed(width, height))
    {
        Release();
        return Fail("the PNG image size is out of range");
    }
    m_Width = width;
    m_Height = height;
}

void PngDecoder::Decode(uint8_t* pixels, int32_t rowBytes, bool flipY, TextureFormat format)
{
    // A finished Decode has released the reader, so a second call returns without writing pixels
    // and without marking a failure.
    if (m_Failed || m_Png == nullptr)
        return;
    png_structp png = Png(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    // The jump target set in ReadHeader belongs to a call that has returned, so this frame must
    // set its own before using the library.
    if (setjmp(png_jmpbuf(png)))
    {
        Fail("PNG error");
        Release();
        return;
    }
    const int colorType = png_get_color_type(png, info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    // These calls only register transformations; libpng applies them in its own fixed order while
    // reading rows. The filler supplies opaque alpha for files without an alpha channel, and rows
    // that gain real alpha from a tRNS chunk do not get it.
    switch (format)
    {
    case kTexFormatBGRA32:
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case kTexFormatARGB32:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
        break;
    case kTexFormatRGBA32:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    default:
        Fail("the PNG reader cannot write that pixel format");
        Release();
        return;
    }
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    // Files without a gAMA chunk keep their values. A file gamma of 0.45455 gives an exponent of 1
    // / (2.0 * 0.45455) = 1.1, which darkens midtones slightly.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(png);
    // Must follow every transformation request: only then does png_get_rowbytes give the size of
    // the converted rows, such as 400 bytes for 100 pixels of four channels.
    png_read_update_info(png, info);

    // Every row the library writes must fit the caller's row.
    const int64_t rowStride = rowBytes < 0 ? -int64_t(rowBytes) : int64_t(rowBytes);
    // A negative rowBytes walks upwards in memory from pixels, so the check uses its magnitude,
    // widened first so that negating cannot overflow.
    if (pixels == nullptr || int64_t(png_get_rowbytes(png, info)) > rowStride)
    {
        Fail("the PNG rows do not fit the destination");
        Release();
        return;
    }
    // Kept in a member, because a local changed after setjmp would have no reliable value after a
    // jump and the array could not be freed.
    m_Rows = static_cast<uint8_t**>(CORVA_MALLOC(kMemTempAlloc, sizeof(uint8_t*) * m_Height));
    // With flipY and a height of 4, file row 0 goes to buffer row 3 and file row 3 to buffer row
    // 0.
    for (uint32_t i = 0; i < m_Height; ++i)
        m_Rows[i] = pixels + ptrdiff_t(rowBytes) * ptrdiff_t(flipY ? m_Height - 1 - i : i);
    // An interlaced file takes seven passes, each filling in more pixels of the same rows, so the
    // row pointers must stay the same throughout; other files take one.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, m_Rows, nullptr, m_Height);
    CORVA_FREE(kMemTempAlloc, m_Rows);
    m_Rows = nullptr;
    // Reads the chunks behind the image data. An error here still fails the decoder, although the
    // pixels are already written.
    png_read_end(png, nullptr);
    Release();
}

JpegDecoder::JpegDecoder(const uint8_t* data, size_t size) : ImageDecoder(data, size)
{
    ReadHeader();
}

JpegDecoder::~JpegDecoder()
{
    Release();
}

void JpegDecoder::Release()
{
    if (m_Decompress != nullptr)
    {
        // Also frees the JpegMemorySource, which lives in the library's permanent pool. It must
        // run before the error manager is freed, as the structure still points to it.
        jpeg_destroy_decompress(static_cast<j_decompress_ptr>(m_Decompress));
        CORVA_FREE(kMemTexture, m_Decompress);
    }
    if (m_Error != nullptr)
        CORVA_FREE(kMemTexture, m_Error);
    m_Decompress = nullptr;
    m_Error = nullptr;
}

void JpegDecoder::ReadHeader()
{
    if (m_Failed)
        return;
    Release();
    if (!HasSource())
        return Fail("no data");
    auto* info = static_cast<j_decompress_ptr>(CORVA_MALLOC(kMemTexture, sizeof(jpeg_decompress_struct)));
    auto* error = static_cast<JpegErrorManager*>(CORVA_MALLOC(kMemTexture, sizeof(JpegErrorManager)));
    // Zeroed so that Release can destroy the structure even if creation fails early: the library
    // skips its cleanup while the memory manager pointer is null.
    std::memset(info, 0, sizeof(*info));
    std::memset(error, 0, sizeof(*error));
    m_Decompress = info;
    m_Error = error;
    info->err = jpeg_std_error(&error->library);
    error->library.error_exit = &JpegErrorExit;
    error->decoder = this;
    // Set before jpeg_create_decompress, which can itself raise an error.
    if (setjmp(error->jump))
    {
        Fail("JPEG error");
        Release();
        return;
    }
    // The library's own macro passes its version and this platform's size
    // of the structure.
    jpeg_create_decompress(info);
    // This and the fields below must be set after creation, which clears the structure apart from
    // the error manager and client data.
    info->mem->max_memory_to_use = long(kMaxJpegDecoderMemory);
    error->progress.progress_monitor = &JpegProgress;
    info->progress = &error->progress;
    auto* source = static_cast<JpegMemorySource*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegMemorySource)));
    source->decoder = this;
    source->library.init_source = &JpegInitSource;
    source->library.fill_input_buffer = &JpegFillInputBuffer;
    source->library.skip_input_data = &JpegSkipInputData;
    source->library.resync_to_restart = &jpeg_resync_to_restart;
    source->library.term_source = &JpegTermSource;
    source->library.next_input_byte = nullptr;
    // An empty buffer makes the library call JpegFillInputBuffer for its first byte.
    source->library.bytes_in_buffer = 0;
    info->src = &source->library;

    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || info->image_height == 0)
    {
        Fail("the JPEG header is incomplete");
        Release();
        return;
    }
    if (!SizeAllowed(info->image_width, info->image_height))
    {
        Fail("the JPEG image size is out of range");
        Release();
        return;
    }
    // The scan layout and block counts are known once the header is read, so an oversized file is
    // refused before its coefficient buffers are allocated.
    if (JpegWholeImageBytes(*info) > kMaxJpegDecoderMemory)
    {
        char message[80];
        std::snprintf(message, sizeof(message), "the JPEG image needs more decoder memory than allowed (%zu MB)",
                      kMaxJpegDecoderMemory / (1024 * 1024));
        Fail(message);
        Release();
        return;
    }
    m_Width = info->image_width;
    m_Height = info->image_height;
}

void JpegDecoder::Decode(uint8_t* pixels, int32_t rowBytes, bool flipY, TextureFormat format)
{
    if (m_Failed || m_Decompress == nullptr)
        return;
    auto* info = static_cast<j_decompress_ptr>(m_Decompress);
    auto* error = static_cast<JpegErrorManager*>(m_Error);
    J_COLOR_SPACE space;
    int components;
    switch (format)
    {
    case kTexFormatRGB24:
        space = JCS_RGB;
        components = 3;
        break;
    case kTexFormatRGBA32:
        space = JCS_EXT_RGBA;
        components = 4;
        break;
    case kTexFormatARGB32:
        space = JCS_EXT_ARGB;
        components = 4;
        break;
    case kTexFormatBGR24:
        space = JCS_EXT_BGR;
        components = 3;
        break;
    case kTexFormatBGRA32:
        space = JCS_EXT_BGRA;
        components = 4;
        break;
    default:
        Fail("the JPEG reader cannot write that pixel format");
        Release();
        return;
    }
    const int64_t rowStride = rowBytes < 0 ? -int64_t(rowBytes) : int64_t(rowBytes);
    // For example, 100 pixels need 300 bytes in a three-component format and 400 in a
    // four-component one.
    if (pixels == nullptr || int64_t(m_Width) * components > rowStride)
    {
        Fail("the JPEG rows do not fit the destination");
        Release();
        return;
    }
    if (setjmp(error->jump))
    {
        Fail("JPEG error");
        Release();
        return;
    }
    // Has to come between the two library calls: jpeg_read_header fills in a default colour space,
    // and jpeg_start_decompress fixes the choice.
    info->out_color_space = space;
    // A file with several scans is read in whole here, with JpegProgress called along the way.
    jpeg_start_decompress(info);
    if (info->output_width != m_Width || info->output_height != m_Height)
    {
        Fail("the JPEG output size differs from its header");
        Release();
        return;
    }
    while (info->output_scanline < info->output_height)
    {
        // Computed before the read, because jpeg_read_scanlines advances output_scanline.
        const uint32_t row = flipY ? m_Height - 1 - info->output_scanline : info->output_scanline;
        JSAMPROW rowPointer = pixels + ptrdiff_t(rowBytes) * ptrdiff_t(row);
        if (jpeg_read_scanlines(info, &rowPointer, 1) != 1)
        {
            Fail("the JPEG stream stopped delivering rows");
            Release();
            return;
        }
    }
    jpeg_finish_decompress(info);
    Release();
}
