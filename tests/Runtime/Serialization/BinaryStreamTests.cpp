/*
 * Checks the binary stream format from both ends: the bytes the writer puts out, and what the
 * plain and the byte-swapping reader make of bytes that are whole, cut short or carry impossible
 * counts. Expected and input data are built by hand with Bytes, while a structure's Transfer
 * method runs through WriteToBytes or ReadFromBytes. Where a test needs a shorter range or special
 * reader settings, it drives the reader itself: Begin on a cacher, then the transfers, then End,
 * which returns the position reached. A LogEntries object declared before the read shows which
 * errors were reported.
 */
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"

#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tests/Runtime/Serialization/TransferTestClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// The full report for a failed read through a MemoryCacheReader, compared as a whole in one test.
// The others count only the bracketed part, so a change of wording here touches a single check.
constexpr const char* kCorruptedMemory =
    "The file 'MemoryStream' is corrupted! Remove it and launch corva again!\n[Position out of bounds!]";

// Reads one T from raw bytes that are stored exactly as given, so the Reader type alone decides
// the byte order. The range starts at 0, hence the position returned by End is also the number of
// bytes consumed and must equal sizeof(T).
template <class Reader, class T> T ReadScalar(const std::vector<uint8_t>& raw)
{
    Bytes bytes;
    bytes.Raw(raw);
    dynamic_array<uint8_t> array = bytes.Array();
    MemoryCacheReader cacher(array);
    Reader reader;
    reader.GetCacheReader().Begin(cacher, 0, array.size());
    T value{};
    reader.Transfer(value, "value");
    EXPECT_EQ(sizeof(T), reader.GetCacheReader().End());
    return value;
}

TEST(BinaryStreamReader, ByteOrderOfScalars)
{
    const std::vector<uint8_t> answer = {0x00, 0x00, 0x00, 0x2A};
    EXPECT_EQ(42, (ReadScalar<BinaryStreamReaderSwapped, int32_t>(answer)));
    // The plain reader keeps the stored order, so on a little-endian host 0x2A becomes the top
    // byte: 0x2A000000 is 704643072.
    EXPECT_EQ(704643072, (ReadScalar<BinaryStreamReader, int32_t>(answer)));

    EXPECT_EQ(0x0102, (ReadScalar<BinaryStreamReaderSwapped, uint16_t>({0x01, 0x02})));
    EXPECT_EQ(-2, (ReadScalar<BinaryStreamReaderSwapped, int16_t>({0xFF, 0xFE})));
    EXPECT_EQ(0x0102030405060708ll, (ReadScalar<BinaryStreamReaderSwapped, int64_t>({1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_EQ(1.0f, (ReadScalar<BinaryStreamReaderSwapped, float>({0x3F, 0x80, 0x00, 0x00})));
    // 0xC004 at the top is a set sign bit, an exponent for 2 and a fraction of 0.25, so -(1.25 *
    // 2) = -2.5. All eight bytes have to be reversed as one unit for this to come out.
    EXPECT_EQ(-2.5, (ReadScalar<BinaryStreamReaderSwapped, double>({0xC0, 0x04, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(0xAB, (ReadScalar<BinaryStreamReaderSwapped, uint8_t>({0xAB})));
}

// A corrupt byte must not leave a bool holding a value other than 0 or 1.
TEST(BinaryStreamReader, AnyNonZeroByteReadsAsTrue)
{
    for (uint8_t stored : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(194)})
    {
        const bool plain = ReadScalar<BinaryStreamReader, bool>({stored});
        const bool swapped = ReadScalar<BinaryStreamReaderSwapped, bool>({stored});
        // The byte behind each bool is copied out and compared as a number, because a test of the
        // bool itself could not tell a stored 1 from another non-zero byte such as 194.
        uint8_t plainByte, swappedByte;
        std::memcpy(&plainByte, &plain, 1);
        std::memcpy(&swappedByte, &swapped, 1);
        EXPECT_EQ(stored != 0 ? 1 : 0, plainByte) << int(stored);
        EXPECT_EQ(stored != 0 ? 1 : 0, swappedByte) << int(stored);
    }
}

TEST(BinaryStreamWriter, AStringIsAlignedBeforeTheNextField)
{
    StringThenInt value;
    value.m_Text = "hello";
    value.m_Value = 7;
    dynamic_array<uint8_t> bytes = WriteToBytes(value);
    // The length takes 4 bytes and the text 5, which ends at 9; three zeros bring the int to
    // offset 12 and the total to 16.
    EXPECT_EQ((std::vector<uint8_t>{5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 7, 0, 0, 0}), ToVector(bytes));

    StringThenInt back;
    // The reader has to skip the same three zeros. If it did not, the int would be read from
    // offset 9 and the end position would be 13 instead of 16.
    EXPECT_EQ(16u, ReadFromBytes<BinaryStreamReader>(back, bytes));
    EXPECT_STREQ("hello", back.m_Text.c_str());
    EXPECT_EQ(7, back.m_Value);
}

// Compares field by field with a fresh sample rather than as a whole, so a failure names the field
// that went wrong. A field added to Everything needs a line here and matching bytes in
// SampleBytes, or the round trip would not check it.
void ExpectSample(const Everything& e)
{
    const Everything s = Everything::Sample();
    EXPECT_EQ(s.m_Bool, e.m_Bool);
    EXPECT_EQ(s.m_Byte, e.m_Byte);
    EXPECT_EQ(s.m_SByte, e.m_SByte);
    EXPECT_EQ(s.m_Char, e.m_Char);
    EXPECT_EQ(s.m_Short, e.m_Short);
    EXPECT_EQ(s.m_UShort, e.m_UShort);
    EXPECT_EQ(s.m_Int, e.m_Int);
    EXPECT_EQ(s.m_UInt, e.m_UInt);
    EXPECT_EQ(s.m_Long, e.m_Long);
    EXPECT_EQ(s.m_ULong, e.m_ULong);
    EXPECT_EQ(s.m_Float, e.m_Float);
    EXPECT_EQ(s.m_Double, e.m_Double);
    EXPECT_TRUE(s.m_Name == e.m_Name);
    // The arrays are copied into std::vector so that length and contents are compared in one step.
    EXPECT_EQ(std::vector<int32_t>(s.m_Ints.begin(), s.m_Ints.end()),
              std::vector<int32_t>(e.m_Ints.begin(), e.m_Ints.end()));
    EXPECT_TRUE(s.m_Names == e.m_Names);
    EXPECT_TRUE(s.m_Map == e.m_Map);
    EXPECT_TRUE(s.m_Set == e.m_Set);
    EXPECT_EQ(s.m_Pair, e.m_Pair);
    EXPECT_EQ(s.m_Point, e.m_Point);
    EXPECT_EQ(std::vector<Point>(s.m_Points.begin(), s.m_Points.end()),
              std::vector<Point>(e.m_Points.begin(), e.m_Points.end()));
    EXPECT_EQ(std::vector<uint8_t>(s.m_Blob.begin(), s.m_Blob.end()),
              std::vector<uint8_t>(e.m_Blob.begin(), e.m_Blob.end()));
    EXPECT_EQ(s.m_Stream.offset, e.m_Stream.offset);
    EXPECT_EQ(s.m_Stream.size, e.m_Stream.size);
    EXPECT_TRUE(s.m_Stream.path == e.m_Stream.path);
}

// The sample in the byte order given, field by field as the writer lays it out.
Bytes SampleBytes(bool bigEndian)
{
    Bytes b(bigEndian);
    // Four single bytes already fill a group of four, so this Align adds nothing; it matters only
    // if the number of byte fields changes.
    b.U8(1).U8(0xF0).U8(0xFD).U8('q').Align();
    b.U16(uint16_t(-1234)).U16(54321).U32(uint32_t(-123456789)).U32(3000000000u);
    // Eight-byte values get no padding of their own: the fields before the double add up to 36
    // bytes, and it is laid down right there, not at 40.
    b.U64(uint64_t(-1234567890123ll)).U64(0xFEDCBA9876543210ull).F32(1.5f).F64(-2.25);
    b.String("seven").Align();
    b.U32(3).U32(1).U32(uint32_t(-2)).U32(3);
    // An empty string is just its zero length, four bytes with no padding, whereas "abcde" takes 4
    // + 5 bytes and three zeros.
    b.U32(3).String("a").Align().String("").Align().String("abcde").Align();
    b.U32(2).U32(uint32_t(-1)).String("minus").Align().U32(4).String("four").Align(); // map in key order
    b.U32(2).U16(3).U16(9).Align();                                                   // set in key order
    // A pair has no padding inside or after it. Its 2 + 4 bytes start at 140 and end at 146, so
    // the points that follow sit two bytes off a multiple of four.
    b.U16(uint16_t(-7)).F32(0.25f);
    b.F32(3).F32(4);
    b.U32(2).F32(1).F32(2).F32(5).F32(6);
    // The blob's Align brings the stream back to a multiple of four: count and bytes run from 174
    // to 183, and one zero makes it 184.
    b.U32(5).U8(1).U8(2).U8(3).U8(4).U8(5).Align();
    b.U32(64).U32(1000).String("archive:/res").Align();
    return b;
}

// Pins the writer to a hand-built layout. The round trip alone could not do this, since a mistake
// made alike by writer and reader would cancel out there.
TEST(BinaryStreamWriter, LaysOutEveryShape)
{
    Everything sample = Everything::Sample();
    dynamic_array<uint8_t> bytes = WriteToBytes(sample);
    EXPECT_EQ(SampleBytes(false).data, ToVector(bytes));
}

TEST(BinaryStreamReader, ReadsWhatTheWriterWrote)
{
    Everything sample = Everything::Sample();
    dynamic_array<uint8_t> bytes = WriteToBytes(sample);
    Everything back;
    back.m_Map[99] = "stale"; // maps and sets are replaced, not merged
    back.m_Set.insert(77);
    LogEntries log;
    // The end position must equal the whole size: a smaller one would mean that a field or the
    // final padding was left unread.
    EXPECT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReader>(back, bytes));
    ExpectSample(back);
    EXPECT_TRUE(log.entries.empty());
}

TEST(BinaryStreamReaderSwapped, ReadsTheOtherByteOrder)
{
    // The input comes from the hand-built big-endian bytes and not from a writer, so this read
    // does not depend on any writing code.
    dynamic_array<uint8_t> bytes = SampleBytes(true).Array();
    Everything back;
    LogEntries log;
    EXPECT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReaderSwapped>(back, bytes));
    ExpectSample(back);
    EXPECT_TRUE(log.entries.empty());
}

TEST(BinaryStreamReader, ReadsPastTheEndFillWithZeros)
{
    // a is whole, b has two of its bytes, c none.
    dynamic_array<uint8_t> bytes = Bytes().U32(11).U16(0x2222).Array();
    ThreeInts value;
    // Set to -1 so that the zeros expected below must have been stored by the failed reads and
    // cannot be left over from before.
    value.b = value.c = -1;
    LogEntries log;
    // b would need bytes 4 to 8 but the data ends at 6. The read is refused as a whole, so b is 0
    // and not 0x2222, and the position stays at 4. The read of c fails too without adding a second
    // report.
    EXPECT_EQ(4u, ReadFromBytes<BinaryStreamReader>(value, bytes));
    EXPECT_EQ(11, value.a);
    EXPECT_EQ(0, value.b);
    EXPECT_EQ(0, value.c);
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ(kCorruptedMemory, log.entries[0].message);
    EXPECT_EQ(0x8011, log.entries[0].mode);
}

struct Ints
{
    dynamic_array<int32_t> values;
    static const char* GetTypeString() { return "Ints"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(values); }
};

// A count is checked against the bytes that remain before it is believed. With 8 bytes left, a
// count of 3 asks for 12 and is refused. 0x7FFFFFFF times four does not fit in 32 bits, so a
// product cut to that width could not be trusted for the comparison.
TEST(BinaryStreamReader, ImpossibleCountsAreRefused)
{
    struct Case
    {
        const char* what;
        uint32_t count;
    } cases[] = {{"huge", 0x7FFFFFFFu}, {"negative", 0xFFFFFFF0u}, {"one too many", 3}};
    for (const Case& c : cases)
    {
        // Room for two ints after the count.
        dynamic_array<uint8_t> bytes = Bytes().U32(c.count).U32(5).U32(6).Array();
        Ints value;
        LogEntries log;
        ReadFromBytes<BinaryStreamReader>(value, bytes);
        EXPECT_TRUE(value.values.empty()) << c.what;
        EXPECT_EQ(1u, log.Count("[Position out of bounds!]")) << c.what;
    }
}

struct Strings
{
    std::vector<core::string> values;
    static const char* GetTypeString() { return "Strings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(values); }
};

TEST(BinaryStreamReader, StringsInAndAcrossBlocksAndCutByTheRange)
{
    // Lengths from empty to longer than a 256-byte block, so that strings
    // lie inside a block, end on its end and cross one or two ends.
    Strings written;
    for (size_t n = 0; n < 600; n += 7)
    {
        core::string text;
        // The letters depend on the string's length as well as on the index, so text taken from a
        // neighbouring string does not match.
        for (size_t i = 0; i < n; ++i)
            text += char('a' + (n + i) % 26);
        written.values.push_back(text);
    }
    dynamic_array<uint8_t> bytes = WriteToBytes(written);
    {
        Strings read;
        // Read over strings that already hold text, as a reused object does.
        read.values.assign(written.values.size(), core::string("previous text that is long enough to be on the heap"));
        LogEntries log;
        EXPECT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReader>(read, bytes));
        EXPECT_EQ(written.values, read.values);
        EXPECT_TRUE(log.entries.empty());
    }
    // A range that ends inside a string: that string and every later one
    // read empty, with one report; earlier ones are whole. The first ten
    // alone end inside the first block, whose end the range cuts.
    Strings firstTen;
    firstTen.values.assign(written.values.begin(), written.values.begin() + 10);
    dynamic_array<uint8_t> shortBytes = WriteToBytes(firstTen);
    // The cuts fall in different places: 60 in the text of the string of 21 letters, 101 in a
    // length field, 250 in the text of 56 letters. Three bytes off the full stream removes one
    // byte of padding and two letters of the last string, which has 595.
    struct Cut
    {
        const Strings& list;
        dynamic_array<uint8_t>& bytes;
        uint64_t cut;
    } cuts[] = {{written, bytes, 10},   {written, bytes, 255},  {written, bytes, 1000},
                {written, bytes, 4001}, {written, bytes, bytes.size() - 3},
                {firstTen, shortBytes, 60}, {firstTen, shortBytes, 101}, {firstTen, shortBytes, 250}};
    for (const Cut& c : cuts)
    {
        const std::vector<core::string>& expected = c.list.values;
        const uint64_t cut = c.cut;
        // A cut at or past the end would cut nothing, and the single report expected below would
        // not come.
        ASSERT_LT(cut, c.bytes.size());
        MemoryCacheReader cacher(c.bytes);
        BinaryStreamReader reader;
        // The cacher holds all the bytes; only the size given to Begin ends the range, so the
        // reader has to stop although more data lies behind it.
        reader.GetCacheReader().Begin(cacher, 0, cut);
        Strings read;
        LogEntries log;
        read.Transfer(reader);
        reader.GetCacheReader().End();
        EXPECT_EQ(1u, log.Count("[Position out of bounds!]")) << cut;
        // The list's count is believed only with four bytes left for each.
        if (cut - 4 < expected.size() * 4)
        {
            // The 86 strings need at least 344 bytes for their lengths. Cuts at 10 and 255 leave 6
            // and 251 after the count, so the list itself is refused.
            EXPECT_TRUE(read.values.empty()) << cut;
            continue;
        }
        ASSERT_EQ(expected.size(), read.values.size()) << cut;
        // Where each string's bytes end in the stream.
        uint64_t at = 4;
        bool cutSeen = false;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // The end leaves out the padding. With a cut at 60 the first strings end at 8, 19 and
            // 38 and are whole; the fourth starts at 40 and would end at 65, so it and all later
            // ones are empty.
            const uint64_t end = at + 4 + expected[i].size();
            cutSeen = cutSeen || end > cut;
            if (cutSeen)
                EXPECT_TRUE(read.values[i].empty()) << cut << " string " << i;
            else
                EXPECT_EQ(expected[i], read.values[i]) << cut << " string " << i;
            at = (end + 3) & ~uint64_t(3);
        }
    }
}

// A raw blob after a byte: the writer aligns after the blob even when it is
// empty, and the reader follows it.
struct ByteBlobInt
{
    uint8_t m_Byte = 0;
    dynamic_array<uint8_t> m_Blob;
    int32_t m_Int = 0;

    static const char* GetTypeString() { return "ByteBlobInt"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Byte);
        // When writing, this is the blob's real size; when reading, the value is overwritten by
        // the next call. The resize must come between the two typeless calls, because the second
        // one fills data() with that many bytes.
        uint32_t size = static_cast<uint32_t>(m_Blob.size());
        transfer.TransferTypeless(&size, "m_Blob");
        if (transfer.IsReading())
            m_Blob.resize(size);
        transfer.TransferTypelessData(size, m_Blob.data());
        TRANSFER(m_Int);
    }
};

TEST(BinaryStreamReader, RawBlobs)
{
    for (size_t blobSize : {0u, 3u, 4u})
    {
        ByteBlobInt value;
        value.m_Byte = 9;
        for (size_t i = 0; i < blobSize; ++i)
            value.m_Blob.push_back(static_cast<uint8_t>(0xA0 + i));
        value.m_Int = 1234;
        dynamic_array<uint8_t> bytes = WriteToBytes(value);
        // The int is the last field, so the size less four is its offset.
        EXPECT_EQ(0u, (bytes.size() - 4) % 4) << blobSize; // the int starts aligned

        ByteBlobInt back;
        EXPECT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReader>(back, bytes)) << blobSize;
        EXPECT_EQ(9, back.m_Byte);
        EXPECT_EQ(blobSize, back.m_Blob.size());
        EXPECT_EQ(std::vector<uint8_t>(value.m_Blob.begin(), value.m_Blob.end()),
                  std::vector<uint8_t>(back.m_Blob.begin(), back.m_Blob.end()));
        EXPECT_EQ(1234, back.m_Int) << blobSize;
    }

    // Without a destination the bytes are skipped.
    dynamic_array<uint8_t> bytes = Bytes().U32(6).Raw({1, 2, 3, 4, 5, 6}).Align().U32(77).Array();
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    uint32_t size = 0;
    reader.TransferTypeless(&size, "blob");
    EXPECT_EQ(6u, size);
    // The null destination still moves the cursor past the 6 bytes and their two bytes of padding,
    // from 4 to 12, where the 77 is stored.
    reader.TransferTypelessData(size, nullptr);
    int32_t after = 0;
    reader.Transfer(after, "after");
    EXPECT_EQ(77, after);
}

TEST(BinaryStreamReader, ArraysWithoutABufferTakeTheReadersLabel)
{
    Everything sample = Everything::Sample();
    dynamic_array<uint8_t> bytes = WriteToBytes(sample);
    Everything back;
    back.m_Points.set_memory_label(kMemDefault);
    // Reserving one element gives this array a buffer before the read, which makes it keep its own
    // label even though three ints have to fit. m_Points has no buffer and takes the label passed
    // to the reader.
    back.m_Ints.reserve(1);
    back.m_Ints.set_memory_label(kMemDynamicArray);
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kNoTransferOptions, 5, kMemTypeTree);
    EXPECT_EQ(5, reader.GetInstanceID());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    back.Transfer(reader);
    reader.GetCacheReader().End();
    EXPECT_EQ(kMemTypeTree, back.m_Points.get_memory_label());
    EXPECT_EQ(kMemDynamicArray, back.m_Ints.get_memory_label()); // it had a buffer
}

} // namespace
