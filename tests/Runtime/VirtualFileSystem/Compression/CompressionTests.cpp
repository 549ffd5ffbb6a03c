/*
 * Runs the LZ4 and LZMA coders on whole buffers and, for LZMA, on streams fed in pieces, and
 * checks that CreateDecompressor picks the right one for a format code. Source and destination
 * sizes are passed by reference: they go in as the bytes available and the room, and come out as
 * the bytes consumed and produced. A size variable therefore has to be set again before it is
 * reused with a new meaning. LZMA input comes from the archive writer's own compressor, so these
 * tests also tie the two sides together.
 */
#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/VirtualFileSystem/Compression/Lz4Compressor.h"
#include "Runtime/VirtualFileSystem/Compression/Lz4Decompressor.h"
#include "Runtime/VirtualFileSystem/Compression/LzmaDecompressor.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/Compression/TestBytes.h"
#include "tools/DataBuilder/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
struct DecompressorDelete
{
    // The label has to match the kMemFile that CreateDecompressor was called with.
    void operator()(IDecompressor* decompressor) const { CORVA_DELETE(decompressor, kMemFile); }
};
typedef std::unique_ptr<IDecompressor, DecompressorDelete> DecompressorPtr;

std::vector<uint8_t> LzmaData(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> compressed;
    // The result begins with the 5 property bytes, followed by the compressed stream; the tests
    // below rely on that layout.
    EXPECT_TRUE(CompressArchiveData(kCompressionLzma, bytes.data(), bytes.size(), compressed));
    return compressed;
}
} // namespace

TEST(CreateDecompressorTest, GivesTheDecoderOfEachCodeAndReportsTheOthers)
{
    struct Case
    {
        int32_t code;
        int32_t expectedType; // -1: none
        const char* message;
    };
    // Code 0 gives no decoder and logs nothing, while an unknown code gives none and logs one
    // line. Code 3 gives a decoder that reports the LZ4 type, not 3.
    const Case cases[] = {
        {0, -1, nullptr},
        {1, kCompressionLzma, nullptr},
        {2, kCompressionLz4, nullptr},
        {3, kCompressionLz4, nullptr}, // LZ4HC shares the LZ4 block format
        {4, -1, "Decompressing this format (4) is not supported on this platform."},
        {63, -1, "Decompressing this format (63) is not supported on this platform."},
        {255, -1, "Decompressing this format (255) is not supported on this platform."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        LogCapture capture;
        DecompressorPtr decompressor(CreateDecompressor(c.code, kMemFile));
        if (c.expectedType < 0)
        {
            EXPECT_EQ(nullptr, decompressor);
        }
        else
        {
            ASSERT_NE(nullptr, decompressor);
            EXPECT_EQ(c.expectedType, decompressor->GetCompressionType());
        }
        if (c.message == nullptr)
        {
            EXPECT_TRUE(capture.lines.empty());
        }
        else
        {
            ASSERT_EQ(1u, capture.lines.size());
            // Only the start of the line is compared, so text after the message does not matter.
            EXPECT_EQ(0u, capture.lines[0].text.find(c.message)) << capture.lines[0].text;
        }
    }
}

TEST(Lz4CompressorTest, MaxCompressedSizeIsTheLz4Bound)
{
    Lz4Compressor compressor;
    const struct
    {
        size_t input;
        // The bound is n + n / 255 + 16 with whole division: 1000 + 3 + 16 = 1019. The largest
        // input LZ4 takes is 2113929216 bytes, and one byte more gives 0.
        size_t bound;
    } cases[] = {{0, 16}, {255, 272}, {1000, 1019}, {2113929216, 2122219150u}, {2113929217, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.bound, compressor.GetMaxCompressedSize(c.input)) << c.input;
    EXPECT_EQ(kCompressionLz4, compressor.GetCompressionType());
}

TEST(Lz4CompressorTest, RoundTripsAndRefusesATooSmallDestination)
{
    const std::vector<uint8_t> original = MakeCompressibleBytes(1000, 1);
    Lz4Compressor compressor;
    std::vector<uint8_t> compressed(compressor.GetMaxCompressedSize(original.size()));
    size_t compressedSize = compressed.size();
    ASSERT_TRUE(compressor.Compress(original.data(), original.size(), compressed.data(), compressedSize));
    // Shrinking is checked too, since a coder that merely stored the data would pass the round
    // trip.
    ASSERT_LT(compressedSize, original.size());

    Lz4Decompressor decompressor;
    std::vector<uint8_t> restored(original.size());
    size_t sourceSize = compressedSize;
    size_t restoredSize = restored.size();
    ASSERT_TRUE(decompressor.Decompress(compressed.data(), sourceSize, restored.data(), restoredSize));
    EXPECT_EQ(original.size(), restoredSize);
    // The whole source has to be consumed, not just enough of it to fill the destination.
    EXPECT_EQ(compressedSize, sourceSize);
    EXPECT_EQ(original, restored);

    // Room for 999 of the 1000 bytes: the decoder has to fail and not return a truncated result as
    // success.
    restoredSize = original.size() - 1;
    EXPECT_FALSE(decompressor.Decompress(compressed.data(), sourceSize, restored.data(), restoredSize));

    // An output that does not fit fails the compression.
    size_t tiny = 4;
    EXPECT_FALSE(compressor.Compress(original.data(), original.size(), compressed.data(), tiny));
}

TEST(Lz4CompressorTest, SizesAboveTheLimitAndCorruptInputFail)
{
    uint8_t buffer[64] = {0xF0, 0xFF, 0xFF, 0xFF}; // a literal run longer than the input
    Lz4Decompressor decompressor;
    Lz4Compressor compressor;
    // The sizes claim far more than the 64 bytes behind them, so the calls must refuse on the size
    // alone, before they touch the buffer.
    size_t huge = kMaxCompressionBufferSize + 1;
    size_t small = sizeof(buffer);
    EXPECT_FALSE(decompressor.Decompress(buffer, huge, buffer, small));
    // Set again because the call before received it by reference and may have changed it.
    huge = kMaxCompressionBufferSize + 1;
    EXPECT_FALSE(decompressor.Decompress(buffer, small, buffer, huge));
    small = sizeof(buffer);
    EXPECT_FALSE(compressor.Compress(buffer, kMaxCompressionBufferSize + 1, buffer, small));

    uint8_t out[64];
    // The token's high half gives 15 literals and the three 0xFF bytes add 255 each, so at least
    // 780 are announced while the 4 source bytes are already used up.
    size_t source = 4;
    size_t destination = sizeof(out);
    EXPECT_FALSE(decompressor.Decompress(buffer, source, out, destination));
    // On failure the produced size is reset to 0, so a caller does not take the 64 it passed in
    // for output.
    EXPECT_EQ(0u, destination);

    void* context = nullptr;
    // LZ4 works on whole buffers only; creating a context and streaming are both refused, for
    // either direction.
    EXPECT_FALSE(decompressor.CreateStreamContext(context, sizeof(out)));
    EXPECT_FALSE(decompressor.DecompressStream(context, buffer, source, out, destination, false));
    EXPECT_FALSE(compressor.CreateStreamContext(context));
    EXPECT_FALSE(compressor.CompressStream(context, buffer, source, out, destination, false));
}

TEST(LzmaDecompressorTest, DecodesWholeBuffers)
{
    const std::vector<uint8_t> original = MakeCompressibleBytes(50000, 2);
    const std::vector<uint8_t> compressed = LzmaData(original);
    LzmaDecompressor decompressor;
    EXPECT_EQ(kCompressionLzma, decompressor.GetCompressionType());

    std::vector<uint8_t> restored(original.size());
    size_t sourceSize = compressed.size();
    size_t restoredSize = restored.size();
    ASSERT_TRUE(decompressor.Decompress(compressed.data(), sourceSize, restored.data(), restoredSize));
    EXPECT_EQ(original, restored);
    // The decoder may stop once the destination is full, before it has read the end marker, so
    // fewer bytes than offered can be consumed.
    EXPECT_LE(sourceSize, compressed.size());
    EXPECT_GT(sourceSize, LzmaDecompressor::kPropertiesSize);

    // A stream that ends with its end marker before the destination is full.
    std::vector<uint8_t> larger(original.size() + 100);
    sourceSize = compressed.size();
    restoredSize = larger.size();
    ASSERT_TRUE(decompressor.Decompress(compressed.data(), sourceSize, larger.data(), restoredSize));
    EXPECT_EQ(original.size(), restoredSize);
    // With 100 bytes of room left over, the decoder has to read on to the end marker, so here the
    // source is consumed completely.
    EXPECT_EQ(compressed.size(), sourceSize);

    // Running out of input before the destination is full fails.
    sourceSize = compressed.size() / 2;
    restoredSize = restored.size();
    EXPECT_FALSE(decompressor.Decompress(compressed.data(), sourceSize, restored.data(), restoredSize));
    // Fewer than the 5 property bytes, so decoding cannot even begin.
    sourceSize = 4;
    EXPECT_FALSE(decompressor.Decompress(compressed.data(), sourceSize, restored.data(), restoredSize));
}

TEST(LzmaDecompressorTest, StreamsInPiecesAndResetsItsContext)
{
    const std::vector<uint8_t> original = MakeCompressibleBytes(20000, 3);
    const std::vector<uint8_t> compressed = LzmaData(original);
    LzmaDecompressor decompressor;
    void* context = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamContext(context, original.size()));
    ASSERT_NE(nullptr, context);

    uint8_t scratch[16];
    // The first call on a context must bring all 5 property bytes; 4 are refused. The context
    // stays usable, since the next call starts over from the first byte without a reset.
    size_t sourceSize = 4;
    size_t destinationSize = sizeof(scratch);
    EXPECT_FALSE(
        decompressor.DecompressStream(context, compressed.data(), sourceSize, scratch, destinationSize, false));

    // One call with everything.
    std::vector<uint8_t> whole(original.size());
    sourceSize = compressed.size();
    destinationSize = whole.size();
    ASSERT_TRUE(
        decompressor.DecompressStream(context, compressed.data(), sourceSize, whole.data(), destinationSize, true));
    EXPECT_EQ(original.size(), destinationSize);
    EXPECT_EQ(original, whole);

    // Reset: the next call reads 5 property bytes again, in two pieces.
    ASSERT_TRUE(decompressor.CreateStreamContext(context, original.size()));
    std::vector<uint8_t> pieces(original.size());
    // The 5 property bytes and 100 bytes of the stream itself, enough to start decoding but not to
    // finish.
    const size_t firstPart = 5 + 100;
    sourceSize = firstPart;
    destinationSize = pieces.size();
    ASSERT_TRUE(
        decompressor.DecompressStream(context, compressed.data(), sourceSize, pieces.data(), destinationSize, false));
    const size_t produced = destinationSize;
    const size_t consumed = sourceSize;
    EXPECT_LE(consumed, firstPart);
    // The second call continues where the first one stopped, in the source and in the destination.
    // Bytes offered but not consumed have to be passed again, so the offset is consumed and not
    // firstPart.
    sourceSize = compressed.size() - consumed;
    destinationSize = pieces.size() - produced;
    ASSERT_TRUE(decompressor.DecompressStream(context, compressed.data() + consumed, sourceSize,
                                              pieces.data() + produced, destinationSize, true));
    // destinationSize counts only the output of this call; the total is the sum of both.
    EXPECT_EQ(original.size(), produced + destinationSize);
    EXPECT_EQ(original, pieces);

    decompressor.ReleaseStreamContext(context);
    // A null context is refused, and not replaced by a new one on the fly.
    EXPECT_FALSE(
        decompressor.DecompressStream(nullptr, compressed.data(), sourceSize, scratch, destinationSize, false));
}

// A header may name a dictionary of gigabytes; the decoder keeps only what a
// stream of the size asked for can refer back to, and decodes the same.
TEST(LzmaDecompressorTest, DictionaryIsCappedAtTheStreamSize)
{
    const std::vector<uint8_t> original = MakeCompressibleBytes(30000, 4);
    std::vector<uint8_t> compressed = LzmaData(original);
    // Bytes 1-4: the little-endian dictionary size, here 4 GiB - 1.
    for (size_t i = 1; i < LzmaDecompressor::kPropertiesSize; ++i)
        compressed[i] = 0xFF;

    struct Case
    {
        uint64_t outputSize;
        // Upper limit for the dictionary in bytes: the full 30000 when the whole stream is wanted,
        // 4096 when only 100 bytes are.
        uint64_t mostKept;
    };
    // Below the decoder's 4 KiB minimum the minimum is kept.
    const Case cases[] = {{original.size(), original.size()}, {100, 4096}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.outputSize);
        LzmaDecompressor decompressor;
        BaseAllocator& allocator = *GetMemoryManager().GetAllocator(kMemFile);
        void* context = nullptr;
        ASSERT_TRUE(decompressor.CreateStreamContext(context, c.outputSize));
        // Taken after the context exists, so the difference below is what the decoding call itself
        // allocates. It has to be compared before the context is released.
        const size_t before = allocator.GetUsedBytes();
        std::vector<uint8_t> restored(c.outputSize);
        size_t sourceSize = compressed.size();
        size_t destinationSize = restored.size();
        // The last argument is true only for the case that decodes the whole stream; the 100-byte
        // case stops partway and must still succeed.
        ASSERT_TRUE(decompressor.DecompressStream(context, compressed.data(), sourceSize, restored.data(),
                                                  destinationSize, c.outputSize == original.size()));
        // The dictionary and the decoder's probability tables (under 64 KiB
        // for the properties the writer uses).
        EXPECT_LE(allocator.GetUsedBytes() - before, c.mostKept + 65536);
        EXPECT_EQ(c.outputSize, destinationSize);
        // Compares as many bytes as were restored, so the short case is checked against the first
        // 100 bytes of the original.
        EXPECT_TRUE(std::equal(restored.begin(), restored.end(), original.begin()));
        decompressor.ReleaseStreamContext(context);
    }
}
