/*
 * Checks the serialized-file reader by writing small files with SerializedFileWriter, opening them
 * through the fixture's Open and comparing the parsed tables with what went in. Where the writer
 * would not produce the wanted content itself, a test either edits the writer's object and type
 * entries before writing, or patches the finished bytes at fixed offsets. The byte helpers follow
 * the two byte orders in play: the header words are big-endian, while the metadata follows the
 * writer's settings. Parameterized suites cover format versions, damaged headers, engine versions
 * and replaced class IDs. Later tests check how objects are matched to type entries, which depends
 * on the format version.
 */
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace PersistenceTest;

namespace
{
// Reads four bytes with the most significant first, so 00 00 01 2C gives 300. The caller must make
// sure that at + 3 is still inside the vector.
uint32_t GetBigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    // Each shifted byte is widened to uint32_t first. As a plain int, a top byte of 0x80 or more
    // would not fit after a shift by 24.
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Overwrites a header word in place without changing the vector's length. It suits the header even
// of files written with bigEndian false, because the header does not follow that setting.
void SetBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // The shifts run 24, 16, 8, 0, so the top byte lands at the lowest offset.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// The counterpart for metadata fields, valid only for files written with bigEndian false. The
// value 0x01000000 is stored as 00 00 00 01.
void SetLittleEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// Sets only version, byte order and type trees. The other settings keep the writer's defaults, and
// tests here rely on them: target platform 9 and engine version 3.8.5p1 are expected without being
// set.
SerializedFileWriterSettings Settings(uint32_t version, bool bigEndian = false, bool typeTrees = true)
{
    SerializedFileWriterSettings settings;
    settings.version = version;
    settings.bigEndian = bigEndian;
    settings.typeTrees = typeTrees;
    return settings;
}

// Adds to the fixture a ready-made valid file, which tests then patch or open as it stands. The
// object has local identifier 1 and no script type.
class SerializedFileTest : public Fixture
{
protected:
    // A file of one asset, as bytes.
    std::vector<uint8_t> OneAssetFile(const SerializedFileWriterSettings& settings)
    {
        Asset& asset = Make<Asset>();
        asset.m_Value = 5;
        SerializedFileWriter writer(settings);
        writer.AddObject(asset, 1);
        std::vector<uint8_t> bytes;
        // EXPECT is used because googletest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        return bytes;
    }
};

struct VersionCase
{
    uint32_t version;
    bool bigEndian;
};

// Builds the parameter list from version 0 up to the current one, leaving out the unsupported
// version and adding two cases, one per byte order, for each that remains.
std::vector<VersionCase> EveryVersionAndByteOrder()
{
    std::vector<VersionCase> cases;
    for (uint32_t version = 0; version <= kCurrentSerializedFileVersion; ++version)
        if (version != kUnsupportedSerializedFileVersion)
            for (bool bigEndian : {false, true})
                cases.push_back(VersionCase{version, bigEndian});
    return cases;
}

class SerializedFileVersionTest : public SerializedFileTest, public testing::WithParamInterface<VersionCase>
{
};

// Writes two assets that refer to each other and to another file, then checks the result twice:
// first the parsed tables, where the expected values depend on what the version can store, then
// the objects loaded through the manager.
TEST_P(SerializedFileVersionTest, TheWritersFileReadsBackWithItsTablesAndObjects)
{
    const uint32_t version = GetParam().version;
    const bool bigEndian = GetParam().bigEndian;
    const bool largeIdentifiers = version >= kSerializedFileVersionLargeIdentifiers;
    // The large identifier has bits above the low 32, so cutting it to 32 bits would show up.
    // Versions before large identifiers get 2, which fits the smaller field.
    const int64_t secondID = largeIdentifiers ? 0x1234567890ll : 2;

    Asset& first = Make<Asset>();
    first.m_Value = 7;
    first.m_Text = "abcd"; // a multiple of 4: the version 3 layout has no alignment marks
    first.m_Numbers = {1, -2, 3};
    Asset& second = Make<Asset>();
    second.m_Value = -9;
    second.m_Text = "efghijkl";
    // A reference inside the file. It is written from the instance ID, so the first asset has to
    // exist before this line.
    second.m_Reference = PPtr<Object>(first.GetInstanceID());
    Asset& elsewhere = Make<Asset>();
    // A reference out of the file. It can be stored as an external one because the writer is told
    // below that this instance ID is object 5 of the external file.
    first.m_Reference = PPtr<Object>(elsewhere.GetInstanceID());

    SerializedFileWriterSettings settings = Settings(version, bigEndian);
    settings.userInformation = "built by the tests";
    SerializedFileWriter writer(settings);
    // The returned index is needed by the next two calls, so the external has to be added before
    // the objects and scripts that name it.
    const int32_t external = writer.AddExternal("other.assets", GUID(1, 2, 3, 4), 3);
    writer.AddExternalObject(elsewhere.GetInstanceID(), external, 5);
    const int16_t script = writer.AddScriptType(external, 77);
    writer.AddObject(first, 1);
    writer.AddObject(second, secondID, script);
    const std::string path = Write(writer, "versioned.assets");

    StreamNameSpace& stream = Open(path);
    // These two checks must stop the test on failure, since the stream pointer is dereferenced
    // right after.
    ASSERT_EQ(SerializedFile::kReadSucceeded, stream.openResult);
    ASSERT_NE(nullptr, stream.stream);
    const SerializedFile& file = *stream.stream;
    EXPECT_EQ(version, file.GetVersion());
    EXPECT_EQ(bigEndian, file.IsBigEndian());
    EXPECT_TRUE(file.HasTypeTrees());
    // Versions that do not store the platform read back as -2, and below, a missing engine version
    // reads back as an empty string.
    EXPECT_EQ(version >= kSerializedFileVersionTargetPlatform ? 9 : -2, file.GetTargetPlatform());
    EXPECT_STREQ(version >= kSerializedFileVersionEngineVersion ? "3.8.5p1" : "", file.GetEngineVersion().c_str());

    ASSERT_EQ(2u, file.GetObjects().size());
    EXPECT_EQ(1, file.GetObjects()[0].localIdentifier);
    EXPECT_EQ(secondID, file.GetObjects()[1].localIdentifier);
    const SerializedType& firstType = file.GetTypes()[file.GetObjects()[0].typeIndex];
    const SerializedType& secondType = file.GetTypes()[file.GetObjects()[1].typeIndex];
    EXPECT_EQ(Asset::GetTypeStatic(), firstType.type);
    EXPECT_EQ(Asset::GetTypeStatic(), secondType.type);
    EXPECT_EQ(-1, firstType.scriptTypeIndex);
    // Below 11 a non-script object has no script type index at all.
    EXPECT_EQ(version >= kSerializedFileVersionScriptTypes ? script : -1, secondType.scriptTypeIndex);
    ASSERT_NE(nullptr, firstType.tree);
    EXPECT_STREQ("PersistTestAsset", firstType.tree->Root().Type());
    // The type hash is expected exactly from the version that introduced the type-tree flag. In
    // older files the entry has to report an invalid hash, not a made-up one.
    EXPECT_EQ(version >= kSerializedFileVersionTypeTreeFlag, firstType.typeHash.IsValid());

    ASSERT_EQ(1u, file.GetExternals().size());
    EXPECT_STREQ("other.assets", file.GetExternals()[0].pathName.c_str());
    const bool guids = version >= kSerializedFileVersionExternalGUID;
    // Older versions keep only the path of an external, so the GUID and the type given to
    // AddExternal are lost and read back as default values.
    EXPECT_EQ(guids ? GUID(1, 2, 3, 4) : GUID(), file.GetExternals()[0].guid);
    EXPECT_EQ(guids ? 3 : 0, file.GetExternals()[0].type);
    if (version >= kSerializedFileVersionScriptTypes)
    {
        ASSERT_EQ(1u, file.GetScriptTypes().size());
        EXPECT_EQ(external, file.GetScriptTypes()[0].localFileIndex);
        EXPECT_EQ(77, file.GetScriptTypes()[0].localIdentifier);
    }
    else
        EXPECT_EQ(0u, file.GetScriptTypes().size());

    // Loading goes through instance IDs derived from the path and the local identifier, not
    // through the IDs of the assets that were written.
    const int32_t firstID = Manager().InstanceIDFromPathAndLocalID(path.c_str(), 1);
    const int32_t secondInstanceID = Manager().InstanceIDFromPathAndLocalID(path.c_str(), secondID);
    Asset* loadedFirst = dynamic_cast<Asset*>(Manager().LoadObject(firstID));
    Asset* loadedSecond = dynamic_cast<Asset*>(Manager().LoadObject(secondInstanceID));
    // The casts give null both when loading fails and when the object is of another class, so
    // these checks cover both.
    ASSERT_NE(nullptr, loadedFirst);
    ASSERT_NE(nullptr, loadedSecond);
    EXPECT_EQ(7, loadedFirst->m_Value);
    EXPECT_STREQ("abcd", loadedFirst->m_Text.c_str());
    EXPECT_EQ((std::vector<int32_t>{1, -2, 3}),
              std::vector<int32_t>(loadedFirst->m_Numbers.begin(), loadedFirst->m_Numbers.end()));
    // The external reference must resolve to the same instance ID as a direct lookup of object 5
    // in that file. No such file is written here, so the comparison stays with the IDs.
    EXPECT_EQ(Manager().InstanceIDFromPathAndLocalID("other.assets", 5), loadedFirst->m_Reference.GetInstanceID());
    EXPECT_EQ(-9, loadedSecond->m_Value);
    EXPECT_STREQ("efghijkl", loadedSecond->m_Text.c_str());
    // The internal reference now points at the loaded first object's ID, which shows that it was
    // stored as a local identifier and mapped back on reading.
    EXPECT_EQ(firstID, loadedSecond->m_Reference.GetInstanceID());
    EXPECT_TRUE(loadedFirst->IsPersistent());
}

// The name function gives each case its own name, such as Version17BigEndian. Googletest requires
// the names in a suite to be unique.
INSTANTIATE_TEST_SUITE_P(AllVersions, SerializedFileVersionTest, testing::ValuesIn(EveryVersionAndByteOrder()),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                             return "Version" + std::to_string(info.param.version) +
                                    (info.param.bigEndian ? "BigEndian" : "LittleEndian");
                         });

// The comparison is exact, so an extra bit set for an ordinary file fails the test as much as a
// missing 0x100 does.
TEST_F(SerializedFileTest, TheOpenFlagsCarryTheAlwaysBitAndTheBuiltinBit)
{
    const std::string path = WriteBytes(OneAssetFile(Settings(17)), "flags.assets");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0x100u, file->GetOpenFlags());
    EXPECT_FALSE(file->IsBuiltinResourcesFile());
}

// One way to damage a valid file. The patch works on the bytes in place and may also shorten them;
// result is the open result expected afterwards.
struct RefusalCase
{
    const char* name;
    std::function<void(std::vector<uint8_t>&)> patch;
    int32_t result;
};

class SerializedFileRefusalTest : public SerializedFileTest, public testing::WithParamInterface<RefusalCase>
{
};

// Each case starts from a freshly written valid file, so the patch is the only reason for the
// refusal. The result code and the null stream are checked separately because callers can look at
// either.
TEST_P(SerializedFileRefusalTest, ARefusedFileLeavesNoSerializedFile)
{
    std::vector<uint8_t> bytes = OneAssetFile(Settings(17));
    GetParam().patch(bytes);
    const std::string path = WriteBytes(bytes, "refused.assets");
    LogEntries log;
    StreamNameSpace& stream = Open(path);
    EXPECT_EQ(GetParam().result, stream.openResult);
    EXPECT_EQ(nullptr, stream.stream);
}

// Header words of a version 17 file: 0 metadata size, 4 file size, 8 version, 12 data offset.
const RefusalCase kRefusals[] = {
    {"VersionEighteenIsTooNew", [](std::vector<uint8_t>& b) { SetBigEndian32(b, 8, 18); }, 1},
    {"VersionOneIsInvalid", [](std::vector<uint8_t>& b) { SetBigEndian32(b, 8, 1); }, -1},
    {"MetadataSizeAllOnes", [](std::vector<uint8_t>& b) { SetBigEndian32(b, 0, 0xFFFFFFFFu); }, -1},
    {"ShorterThanTheHeader", [](std::vector<uint8_t>& b) { b.resize(19); }, -1},
    {"EndiannessByteTwo", [](std::vector<uint8_t>& b) { b[16] = 2; }, -1},
    {"DataOffsetPastTheFileSize", [](std::vector<uint8_t>& b) { SetBigEndian32(b, 12, uint32_t(b.size()) + 1); }, -1},
    {"FileSizePastTheStream", [](std::vector<uint8_t>& b) { SetBigEndian32(b, 4, uint32_t(b.size()) + 1); }, -1},
    {"FileSizeZero", [](std::vector<uint8_t>& b) { SetBigEndian32(b, 4, 0); }, -1},
    {"MetadataLargerThanTheFile", [](std::vector<uint8_t>& b) { SetBigEndian32(b, 0, uint32_t(b.size())); }, -1},
    // The last 5 bytes are the external count and the user information's terminator.
    {"MetadataEndsInsideAField", [](std::vector<uint8_t>& b) { SetBigEndian32(b, 0, GetBigEndian32(b, 0) - 2); }, -1},
    {"MetadataWithAByteLeftOver", [](std::vector<uint8_t>& b) { SetBigEndian32(b, 0, GetBigEndian32(b, 0) + 1); }, -1},
    {"ObjectDataPastTheFileSize",
     [](std::vector<uint8_t>& b)
     {
         // The size field and the real length are both cut to one byte past the data offset, for
         // example 4097 for an offset of 4096. They agree with each other, so only the object's
         // own range is out of bounds.
         SetBigEndian32(b, 4, GetBigEndian32(b, 12) + 1);
         b.resize(GetBigEndian32(b, 12) + 1);
     },
     -1},
};

INSTANTIATE_TEST_SUITE_P(Header, SerializedFileRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A string runs to its terminator or to the end of the metadata, whichever
// comes first: a last string without terminator still reads.
TEST_F(SerializedFileTest, AStringThatEndsWithTheMetadataReadsWithoutItsTerminator)
{
    // With the empty string, the shortened metadata ends exactly where the string would begin, so
    // the reader has to accept a string with no bytes left at all. The longer text covers an end
    // right after its last character.
    for (const char* userInformation : {"", "built by the tests"})
    {
        SerializedFileWriterSettings settings = Settings(17);
        settings.userInformation = userInformation;
        std::vector<uint8_t> bytes = OneAssetFile(settings);
        // The metadata ends before the user information's terminator.
        SetBigEndian32(bytes, 0, GetBigEndian32(bytes, 0) - 1);
        const std::string path = WriteBytes(bytes, "unterminated.assets");
        StreamNameSpace& stream = Open(path);
        EXPECT_EQ(SerializedFile::kReadSucceeded, stream.openResult) << "'" << userInformation << "'";
        EXPECT_NE(nullptr, stream.stream);
        // The next pass writes other bytes to the same path, so the stream opened on the first
        // file has to be closed before that.
        Manager().CloseStream(path.c_str(), true);
    }
}

// An empty version 17 file: the version string (8 bytes), the platform, the
// type-tree flag, then the four counts at metadata offsets 13, 17, 21, 25.
TEST_F(SerializedFileTest, CountsThatCannotFitTheMetadataAreRefusedBeforeAnythingIsSizedToThem)
{
    SerializedFileWriter writer(Settings(17));
    std::vector<uint8_t> empty;
    ASSERT_TRUE(writer.WriteToMemory(empty));
    // The header takes 20 bytes, so metadata offset 8 is file offset 28. These checks stop the
    // test if the layout shifts, since the patches below would otherwise hit other fields and
    // might be refused for another reason.
    ASSERT_EQ(9u, empty[20 + 8]) << "the layout this test patches: the platform";
    ASSERT_EQ(1u, empty[20 + 12]) << "and the type-tree flag";

    {
        // The unpatched file has to open, which shows that the refusals below come from the
        // changed counts.
        const std::string path = WriteBytes(empty, "empty.assets");
        EXPECT_EQ(SerializedFile::kReadSucceeded, Open(path).openResult);
    }
    int index = 0;
    // The three values are the largest signed 32-bit number, all bits set (-1 if read as signed)
    // and 16777216. The last is a modest positive count, yet far more than metadata of some 30
    // bytes can hold, so a plain sign check is not enough.
    for (size_t count : {13, 17, 21, 25})
        for (uint32_t value : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x01000000u})
        {
            // Each round patches a fresh copy and writes to a new file name, so only one count is
            // wrong at a time.
            std::vector<uint8_t> bytes = empty;
            SetLittleEndian32(bytes, 20 + count, value);
            const std::string path = WriteBytes(bytes, "counts" + std::to_string(index++) + ".assets");
            EXPECT_EQ(SerializedFile::kReadInvalid, Open(path).openResult) << "count at " << count << " = " << value;
        }
}

// One asset type in version 17: class ID at metadata offset 17, the stripped
// flag, the script type index, the hash, then the tree's node count at 40.
TEST_F(SerializedFileTest, ATypeTreeNodeCountThatCannotFitIsRefused)
{
    // The offsets add up as 17 + 4 bytes of class ID + 1 stripped flag + 2 of script type index +
    // 16 of hash = 40. Class 900 is 0x384, so the check reads 0x84 and 0x03, low byte first.
    const std::vector<uint8_t> bytes = OneAssetFile(Settings(17));
    ASSERT_EQ(900u, bytes[20 + 17] | uint32_t(bytes[20 + 18]) << 8) << "the layout this test patches";
    // The smallest value, 1048576 nodes, is positive and unremarkable as a number. It has to be
    // refused because the remaining metadata is too short for it.
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x00100000u})
    {
        std::vector<uint8_t> patched = bytes;
        SetLittleEndian32(patched, 20 + 40, count);
        LogEntries log;
        EXPECT_EQ(SerializedFile::kReadInvalid, Open(WriteBytes(patched, "nodes.assets")).openResult) << count;
        // All rounds use one file name, so the stream is closed before the file is written again.
        Manager().CloseStream(PathTo("nodes.assets").c_str(), true);
    }
}

TEST_F(SerializedFileTest, AVersion17FileStoresIdentifiersOn4ByteBoundariesOfTheMetadata)
{
    Asset& asset = Make<Asset>();
    SerializedFileWriter writer(Settings(17));
    // All eight bytes of the identifier differ, so reading it from a wrong offset or in the wrong
    // byte order yields another number.
    writer.AddObject(asset, 0x0102030405060708ll);
    const std::string path = Write(writer, "aligned.assets");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(1u, file->GetObjects().size());
    EXPECT_EQ(0x0102030405060708ll, file->GetObjects()[0].localIdentifier);
    // The lookup is checked as well as the table, because it searches by the full 64-bit
    // identifier.
    EXPECT_NE(nullptr, file->FindObject(0x0102030405060708ll));
}

// Only the platform number differs from a valid file. The log object has to exist before Open so
// that it receives the message.
TEST_F(SerializedFileTest, AnotherBuildTargetIsRefusedWithTheStoredNumber)
{
    SerializedFileWriterSettings settings = Settings(17);
    settings.targetPlatform = 5;
    const std::string path = WriteBytes(OneAssetFile(settings), "target.assets");
    LogEntries log;
    EXPECT_EQ(SerializedFile::kReadInvalid, Open(path).openResult);
    ASSERT_EQ(1u, log.Count("The file can not be loaded because it was created for another build target"));
    const std::string& message = log.entries[0].message;
    const std::string ending = "File's Build target is: 5\n";
    // Without this check a message shorter than the ending would make the unsigned subtraction
    // wrap, and substr would throw instead of failing the test.
    ASSERT_GE(message.size(), ending.size());
    EXPECT_EQ(ending, message.substr(message.size() - ending.size()));
    // The mask lets the entry carry other mode bits next to the error bit.
    EXPECT_EQ(kLogModeError, log.entries[0].mode & kLogModeError);
}

// One combination of stored version string and file contents. The three flags say whether the file
// has type trees, has objects and is opened under the built-in resources name; accepted is the
// expected outcome.
struct EngineVersionCase
{
    const char* name;
    const char* stored;
    bool typeTrees;
    bool objects;
    bool builtin;
    bool accepted;
};

class EngineVersionTest : public SerializedFileTest, public testing::WithParamInterface<EngineVersionCase>
{
};

// The version matters only for a file that has objects, lacks type trees and is not the built-in
// one. Each case that drops one of these conditions while keeping the wrong version must open.
TEST_P(EngineVersionTest, FilesWithoutTypeTreesMustMatchTheEngine)
{
    const EngineVersionCase& c = GetParam();
    SerializedFileWriterSettings settings = Settings(17, false, c.typeTrees);
    settings.engineVersion = c.stored;
    SerializedFileWriter writer(settings);
    if (c.objects)
        writer.AddObject(Make<Asset>(), 1);
    const std::string path = Write(writer, "engine.assets");
    const char* stored = "Library/Corva Default Resources";
    // The remap lets the temporary file be opened under the built-in name, so the name alone
    // decides whether it is treated as the built-in file.
    if (c.builtin)
        Manager().SetPathRemap(stored, path.c_str());

    LogEntries log;
    StreamNameSpace& stream = Open(c.builtin ? stored : path);
    EXPECT_EQ(c.accepted, stream.stream != nullptr);
    // The message quotes the stored string whole, including a line break and whatever follows it.
    // An accepted file must not log it at all.
    const std::string expected = "Invalid serialized file version. File: \"" + path +
                                 "\". Expected version: 3.8.5p1. Actual version: " + c.stored + ".";
    EXPECT_EQ(c.accepted ? 0u : 1u, log.Count(expected));
}

// When the stored string has a line break, the text after it decides: 9.9.9f9 with the matching
// revision is accepted, while 3.8.5p1 with another revision is refused.
const EngineVersionCase kEngineVersions[] = {
    {"SameVersion", "3.8.5p1", false, true, false, true},
    {"OtherVersion", "3.8.4f1", false, true, false, false},
    {"SameRevisionAfterALineBreak", "9.9.9f9\n4a7c19e2d0b3", false, true, false, true},
    {"OtherRevisionAfterALineBreak", "3.8.5p1\n000000000000", false, true, false, false},
    {"OtherVersionWithTypeTrees", "3.8.4f1", true, true, false, true},
    {"OtherVersionWithoutObjects", "3.8.4f1", false, false, false, true},
    {"OtherVersionInTheBuiltinFile", "3.8.4f1", false, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Check, EngineVersionTest, testing::ValuesIn(kEngineVersions),
                         [](const testing::TestParamInfo<EngineVersionCase>& info) { return info.param.name; });

// Here the metadata starts at the file size minus the metadata size, so a 500-byte file with 100
// bytes of metadata has it at offset 400. The file is written big-endian so that the leading byte
// is 1 and not 0.
TEST_F(SerializedFileTest, AVersion8FileKeepsItsMetadataAtTheEndAndItsObjectsBeforeIt)
{
    const std::vector<uint8_t> bytes = OneAssetFile(Settings(8, true));
    const uint32_t metadataSize = GetBigEndian32(bytes, 0);
    EXPECT_EQ(bytes.size(), GetBigEndian32(bytes, 4));
    EXPECT_EQ(1u, bytes[bytes.size() - metadataSize]) << "the endianness byte leads the metadata";
    const std::string path = WriteBytes(bytes, "old.assets");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(1u, file->GetObjects().size());
    const SerializedObjectInfo& object = file->GetObjects()[0];
    // The sum is formed in 64 bits so that it cannot wrap around and pass by accident. The object
    // has to end at or before the start of the metadata.
    EXPECT_LE(uint64_t(object.byteStart) + object.byteSize, bytes.size() - metadataSize);
}

// --- Type entries and their reconciliation --------------------------------

// Lookups bisect the object table: the writer lists objects by identifier
// whatever the order of adding, and the reader refuses a table out of that
// order (an object in it could never be found) with the file's name.
TEST_F(SerializedFileTest, TheObjectTableIsWrittenInIdentifierOrderAndATableOutOfOrderIsRefused)
{
    for (const uint32_t version : {17u, 13u, 8u})
    {
        SCOPED_TRACE("version " + std::to_string(version));
        SerializedFileWriter writer(Settings(version));
        writer.AddObject(Make<Asset>(), 30);
        writer.AddObject(Make<Asset>(), 10);
        writer.AddObject(Make<Asset>(), 20);
        const std::string path = Write(writer, "added-out-of-order.assets");
        StreamNameSpace& stream = Open(path);
        ASSERT_NE(nullptr, stream.stream);
        ASSERT_EQ(3u, stream.stream->GetObjects().size());
        for (const int64_t identifier : {10, 20, 30})
            EXPECT_NE(nullptr, stream.stream->FindObject(identifier)) << identifier;
        // The highest identifier was added first, so this fails if the reader or writer merely
        // takes the last one added.
        EXPECT_EQ(30, stream.highestLocalIdentifier);
    }

    // Each case gives the identifiers to store in table order. The duplicate case shows that the
    // order has to be strict: 10, 20, 20 is refused too.
    struct Case
    {
        const char* name;
        std::vector<int64_t> identifiers;
    };
    for (const Case& each :
         {Case{"unsorted", {10, 30, 20}}, Case{"descending", {30, 20, 10}}, Case{"duplicate", {10, 20, 20}}})
    {
        SCOPED_TRACE(each.name);
        SerializedFileWriter writer(Settings(17));
        // The objects are added with identifiers 1, 2 and 3, so entry i is the i-th object. The
        // wanted identifiers are put in afterwards, because AddObject would arrange them in order.
        for (size_t i = 0; i < each.identifiers.size(); ++i)
            writer.AddObject(Make<Asset>(), int64_t(i + 1));
        std::vector<SerializedFileWriter::ObjectEntry>& objects = writer.GetObjects();
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i].localIdentifier = each.identifiers[i];
        const std::string path = Write(writer, std::string(each.name) + ".assets");
        LogEntries log;
        StreamNameSpace& stream = Open(path);
        EXPECT_EQ(nullptr, stream.stream);
        EXPECT_EQ(-1, stream.openResult);
        // Exactly one entry is required before entries[0] is read, and it has to name both the
        // file and the broken rule.
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_NE(std::string::npos, log.entries[0].message.find("Invalid serialized file. File: \"" + path + "\""))
            << log.entries[0].message;
        EXPECT_NE(std::string::npos, log.entries[0].message.find("ascending order of local identifier"));
    }
}

// In version 15 the script type index belongs to the object, while in memory it belongs to the
// type entry. Objects 1 and 3 use index 0 and keep one entry; object 2 uses index 1 and needs
// another.
TEST_F(SerializedFileTest, AVersion15TypeWithTwoScriptTypeIndicesSplitsIntoTwoTypeEntries)
{
    SerializedFileWriter writer(Settings(15));
    writer.AddScriptType(0, 40);
    writer.AddScriptType(0, 41);
    writer.AddObject(Make<Asset>(), 1, 0);
    writer.AddObject(Make<Asset>(), 2, 1);
    writer.AddObject(Make<Asset>(), 3, 0);
    ASSERT_EQ(1u, writer.GetTypes().size()) << "the file stores one type for the class";
    const std::string path = Write(writer, "scripts.assets");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(2u, file->GetTypes().size());
    const dynamic_array<SerializedObjectInfo>& objects = file->GetObjects();
    EXPECT_EQ(objects[0].typeIndex, objects[2].typeIndex);
    EXPECT_NE(objects[0].typeIndex, objects[1].typeIndex);
    EXPECT_EQ(0, file->GetTypes()[objects[0].typeIndex].scriptTypeIndex);
    EXPECT_EQ(1, file->GetTypes()[objects[1].typeIndex].scriptTypeIndex);
    // The new entry describes the same layout.
    ASSERT_NE(nullptr, file->GetTypes()[objects[1].typeIndex].tree);
    EXPECT_TRUE(
        IsTypeTreeEqual(*file->GetTypes()[objects[0].typeIndex].tree, *file->GetTypes()[objects[1].typeIndex].tree));
}

// A file may give every object its own script type index: the entries split
// off for them must not each hold a copy of the stored layout.
TEST_F(SerializedFileTest, EntriesSplitOffByScriptTypeIndexShareTheStoredLayout)
{
    constexpr int kObjects = 300;
    SerializedFileWriter writer(Settings(16));
    for (int i = 0; i < kObjects; ++i)
    {
        Asset& asset = Make<Asset>();
        asset.m_Value = i;
        // Each call names a new script, so the returned indices run from 0 to 299 and no two
        // objects can share an entry.
        writer.AddObject(asset, i + 1, writer.AddScriptType(0, 1000 + i));
    }
    ASSERT_EQ(1u, writer.GetTypes().size());
    const std::string path = Write(writer, "many-scripts.assets");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    // The stored entry serves one script type index and 299 more are split off from it, which
    // makes 300.
    ASSERT_EQ(size_t(kObjects), file->GetTypes().size());
    const TypeTree* stored = file->GetTypes()[0].tree;
    ASSERT_NE(nullptr, stored);
    for (int i = 0; i < kObjects; ++i)
    {
        const SerializedType& type = file->GetTypes()[file->GetObjects()[i].typeIndex];
        EXPECT_EQ(i, type.scriptTypeIndex);
        // The pointers are compared, not the contents: an equal copy of the tree would fail here.
        EXPECT_EQ(stored, type.tree) << i;
    }
    // Loading the last object shows that an entry which only shares the tree can still be used to
    // read data. Its value is 299, one less than its identifier.
    const int32_t last = Manager().InstanceIDFromPathAndLocalID(path.c_str(), kObjects);
    Asset* loaded = dynamic_cast<Asset*>(Manager().LoadObject(last));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(kObjects - 1, loaded->m_Value);
}

// Both flags are set on the writer's entries, mostly to opposite values, so the result shows which
// one the version uses. Version 14 has both set and still reads false, because it takes neither.
TEST_F(SerializedFileTest, TheStrippedFlagComesFromTheObjectsIn15And16AndFromTheTypeFrom17)
{
    struct Case
    {
        uint32_t version;
        bool typeFlag;
        bool objectFlag;
        bool read;
    };
    const Case cases[] = {
        {14, true, true, false},  {15, false, true, true}, {16, false, true, true},
        {16, true, false, false}, {17, true, false, true}, {17, false, true, false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SerializedFileWriter writer(Settings(c.version));
        writer.AddObject(Make<Asset>(), 1);
        // The flags can be changed only after AddObject, since that call creates the type and
        // object entries.
        writer.GetTypes()[0].stripped = c.typeFlag;
        writer.GetObjects()[0].stripped = c.objectFlag;
        const std::string path = Write(writer, "stripped" + std::to_string(index++) + ".assets");
        const SerializedFile* file = Open(path).stream;
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(c.read, file->GetTypes()[file->GetObjects()[0].typeIndex].stripped) << "version " << c.version;
    }
}

// Version 15 derives the type's flag from its objects. With one object stripped and the other not,
// there is no single value for the shared entry, so the file is refused rather than one object
// winning.
TEST_F(SerializedFileTest, AVersion15TypeWhoseObjectsDisagreeOnStrippingIsInvalid)
{
    SerializedFileWriter writer(Settings(15));
    writer.AddObject(Make<Asset>(), 1);
    writer.AddObject(Make<Asset>(), 2);
    writer.GetObjects()[1].stripped = true;
    const std::string path = Write(writer, "stripped.assets");
    LogEntries log;
    EXPECT_EQ(SerializedFile::kReadInvalid, Open(path).openResult);
    EXPECT_EQ(1u, log.Count("Invalid serialized file. File: \"" + path + "\""));
}

// Covers both outcomes of a class mismatch: an entry for the object's class is found and reused,
// or a new one is created. In either case the entry ends up as not comparable, while the untouched
// asset entry stays comparable.
TEST_F(SerializedFileTest, AnOldObjectWhoseClassDiffersFromItsTypeMovesToATypeOfItsOwnClass)
{
    SerializedFileWriter writer(Settings(12));
    writer.AddObject(Make<Asset>(), 1);
    writer.AddObject(Make<Ordered>(), 2);
    writer.AddRawObject(3, Asset::kClassID, {0, 0, 0, 0});
    // Objects 2 and 3 name the asset's type; 2 says it is an Ordered, whose
    // entry exists, and 3 a class without an entry.
    writer.GetObjects()[1].typeIndex = 0;
    writer.GetObjects()[2].classID = 902;
    const std::string path = Write(writer, "moved.assets");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    const dynamic_array<SerializedObjectInfo>& objects = file->GetObjects();
    EXPECT_TRUE(file->GetTypes()[objects[0].typeIndex].comparable);

    const SerializedType& found = file->GetTypes()[objects[1].typeIndex];
    EXPECT_EQ(Ordered::GetTypeStatic(), found.type);
    EXPECT_FALSE(found.comparable);
    EXPECT_NE(nullptr, found.tree) << "the file's own entry for the class";

    // Two stored entries plus the one created for class 902. That one has no tree, because the
    // file holds no layout for the class.
    ASSERT_EQ(3u, file->GetTypes().size());
    const SerializedType& created = file->GetTypes()[objects[2].typeIndex];
    EXPECT_EQ(902, created.GetClassID());
    EXPECT_FALSE(created.comparable);
    EXPECT_EQ(nullptr, created.tree);
}

// The type entries are removed after the object was added, so the object table still has an entry
// with nothing to refer to.
TEST_F(SerializedFileTest, AnOldFileWithObjectsButNoTypeEntriesIsRefused)
{
    SerializedFileWriter writer(Settings(15));
    writer.AddObject(Make<Asset>(), 1);
    writer.GetTypes().clear();
    const std::string path = Write(writer, "untyped.assets");
    EXPECT_EQ(SerializedFile::kReadInvalid, Open(path).openResult);
}

// With a single type entry only index 0 is valid, so 1 is the first value out of range.
TEST_F(SerializedFileTest, ATypeIndexOutsideTheTypeEntriesIsRefused)
{
    SerializedFileWriter writer(Settings(17));
    writer.AddObject(Make<Asset>(), 1);
    writer.GetObjects()[0].typeIndex = 1;
    const std::string path = Write(writer, "badindex.assets");
    EXPECT_EQ(SerializedFile::kReadInvalid, Open(path).openResult);
}

// Shows two steps in a row: the search for type 555 finds nothing and falls back to entry 0, then
// the class mismatch with that entry moves the object to a new one.
TEST_F(SerializedFileTest, AnOldStoredTypeThatNoEntryHasFallsBackToTheFirstEntry)
{
    SerializedFileWriter writer(Settings(12));
    writer.AddObject(Make<Asset>(), 1);
    writer.AddRawObject(2, Asset::kClassID, {0, 0, 0, 0});
    // Names class 555, which no type entry has, while being an asset.
    writer.GetObjects()[1].typeIndex = -1;
    writer.GetObjects()[1].classID = int16_t(555);
    const std::string path = Write(writer, "fallback.assets");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    // Entry 0 is the asset's type, the object's class 555 differs: it moves.
    const SerializedType& type = file->GetTypes()[file->GetObjects()[1].typeIndex];
    EXPECT_EQ(555, type.GetClassID());
    EXPECT_EQ(nullptr, type.type->factory) << "a placeholder for a class this build lacks";
}

// Version 10 has no script type table, so the reader has to find m_Script through the type tree
// and build the table from the objects' bytes. Without a field of that name the extraction fails
// and so does the whole file.
TEST_F(SerializedFileTest, AScriptComponentOfAVersion10FileTakesItsScriptFromItsData)
{
    // m_Enabled (UInt8, aligned), then m_Script: (file ID, path ID) as two ints.
    std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
    tree->SetTypeName(tree->Root(), "MonoBehaviour");
    tree->SetFieldName(tree->Root(), "Base");
    TypeTreeCursor enabled = tree->AddChildNode(tree->Root());
    tree->SetTypeName(enabled, "UInt8");
    tree->SetFieldName(enabled, "m_Enabled");
    tree->GetNode(enabled).m_ByteSize = 1;
    // The flag makes the reader skip three bytes after m_Enabled. Without it m_Script would start
    // at offset 1 and the file ID would be read from 00 00 00 01, giving 16777216 instead of 1.
    tree->GetNode(enabled).m_MetaFlag = kAlignBytesFlag;
    TypeTreeCursor scriptField = tree->AddChildNode(tree->Root());
    tree->SetTypeName(scriptField, "PPtr<MonoScript>");
    tree->SetFieldName(scriptField, "m_Script");
    tree->GetNode(scriptField).m_ByteSize = 8;

    for (bool withScript : {true, false})
    {
        std::shared_ptr<TypeTree> used = tree;
        if (!withScript)
        {
            // The tree is copied before the rename, so the shared original keeps its m_Script
            // field. Node 2 is that field: the root is 0 and m_Enabled is 1.
            used = std::make_shared<TypeTree>(*tree);
            used->SetFieldName(TypeTreeCursor(used.get(), 2), "m_Other");
        }
        SerializedFileWriter writer(Settings(10));
        // The twelve bytes are m_Enabled = 1 with three bytes of padding, file ID 1 and path ID
        // 33. The second object names script 34 and the third names 33 again.
        writer.AddRawObject(1, 114, {1, 0, 0, 0, 1, 0, 0, 0, 33, 0, 0, 0}, used);
        writer.AddRawObject(2, 114, {1, 0, 0, 0, 1, 0, 0, 0, 34, 0, 0, 0}, used);
        writer.AddRawObject(3, 114, {1, 0, 0, 0, 1, 0, 0, 0, 33, 0, 0, 0}, used);
        const std::string path = Write(writer, withScript ? "script10.assets" : "noscript10.assets");
        LogEntries log;
        const SerializedFile* file = Open(path).stream;
        if (!withScript)
        {
            EXPECT_EQ(nullptr, file);
            EXPECT_EQ(1u, log.Count("Script extraction failure"));
            continue;
        }
        ASSERT_NE(nullptr, file);
        // Three objects name two different scripts, so the table gets two rows in order of first
        // use, and objects 1 and 3 share a type entry.
        ASSERT_EQ(2u, file->GetScriptTypes().size());
        EXPECT_EQ(1, file->GetScriptTypes()[0].localFileIndex);
        EXPECT_EQ(33, file->GetScriptTypes()[0].localIdentifier);
        EXPECT_EQ(34, file->GetScriptTypes()[1].localIdentifier);
        const dynamic_array<SerializedObjectInfo>& objects = file->GetObjects();
        EXPECT_EQ(0, file->GetTypes()[objects[0].typeIndex].scriptTypeIndex);
        EXPECT_EQ(1, file->GetTypes()[objects[1].typeIndex].scriptTypeIndex);
        EXPECT_EQ(objects[0].typeIndex, objects[2].typeIndex);
    }
}

// --- Class-ID substitution ------------------------------------------------

struct SubstitutionCase
{
    int32_t stored;
    int32_t read;
};

class ClassSubstitutionTest : public SerializedFileTest, public testing::WithParamInterface<SubstitutionCase>
{
};

// The stored entry stays in the table as entry 0 and the object points to a second entry with the
// new class ID. The layout and hash must still be those of the old class, since they describe the
// bytes that are in the file.
TEST_P(ClassSubstitutionTest, AStoredClassIsReadAsItsSuccessorWithItsLayout)
{
    std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
    tree->SetTypeName(tree->Root(), "OldClass");
    tree->SetFieldName(tree->Root(), "Base");
    SerializedFileWriter writer(Settings(17));
    writer.AddRawObject(1, GetParam().stored, {1, 2, 3, 4}, tree);
    const std::string path = Write(writer, "substituted.assets");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    const SerializedType& type = file->GetTypes()[file->GetObjects()[0].typeIndex];
    EXPECT_EQ(GetParam().read, type.GetClassID());
    EXPECT_EQ(-1, type.scriptTypeIndex);
    ASSERT_EQ(2u, file->GetTypes().size()) << "the object moved to a new entry";
    ASSERT_NE(nullptr, type.tree) << "a copy of the old entry's layout";
    // Unlike the entries split off by script type index, a successor entry owns a separate tree,
    // so the pointers have to differ.
    EXPECT_NE(file->GetTypes()[0].tree, type.tree);
    EXPECT_STREQ("OldClass", type.tree->Root().Type());
    EXPECT_EQ(file->GetTypes()[0].typeHash, type.typeHash);
}

const SubstitutionCase kSubstitutions[] = {
    {243, 273},   {241, 240},   {245, 272},   {1011, 319},  {1012, 319},
    {1046, 1055}, {1052, 1055}, {1053, 1055}, {1054, 1055}, {-5, -1},
};

// Test names may not contain a minus sign, so the class -5 becomes Class5Negative.
INSTANTIATE_TEST_SUITE_P(Table, ClassSubstitutionTest, testing::ValuesIn(kSubstitutions),
                         [](const testing::TestParamInfo<SubstitutionCase>& info)
                         {
                             return "Class" +
                                    std::to_string(info.param.stored < 0 ? -info.param.stored : info.param.stored) +
                                    (info.param.stored < 0 ? "Negative" : "");
                         });

// The first object of each stored class creates the successor entry and later ones must find it
// again: 243 goes to 273 three times and 1011 to 319 twice. A new entry per object would give
// seven entries instead of four.
TEST_F(SerializedFileTest, ObjectsOfOneStoredTypeMoveToOneSuccessorEntry)
{
    std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
    tree->SetTypeName(tree->Root(), "OldClass");
    tree->SetFieldName(tree->Root(), "Base");
    SerializedFileWriter writer(Settings(17));
    const int32_t stored[] = {243, 1011, 243, 243, 1011};
    for (int i = 0; i < 5; ++i)
        writer.AddRawObject(i + 1, stored[i], {1, 2, 3, 4}, tree);
    const std::string path = Write(writer, "substituted-many.assets");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(4u, file->GetTypes().size()) << "the two stored types and one successor each";
    const dynamic_array<SerializedObjectInfo>& objects = file->GetObjects();
    EXPECT_EQ(273, file->GetTypes()[objects[0].typeIndex].GetClassID());
    EXPECT_EQ(319, file->GetTypes()[objects[1].typeIndex].GetClassID());
    EXPECT_EQ(objects[0].typeIndex, objects[2].typeIndex);
    EXPECT_EQ(objects[0].typeIndex, objects[3].typeIndex);
    EXPECT_EQ(objects[1].typeIndex, objects[4].typeIndex);
}

// A script object (class 114) turns into class 218 when its script is number 12000 in the built-in
// file. That file is recognized by its lowercase path or by its GUID; the path with capitals and
// the number 12001 both leave the class at 114.
TEST_F(SerializedFileTest, TheBuiltinExtraScriptBecomesItsOwnClass)
{
    struct Case
    {
        const char* path;
        GUID guid;
        int64_t script;
        int32_t expected;
    };
    const Case cases[] = {
        {"library/corva default resources", GUID(), 12000, 218},
        {"resources/elsewhere", GUID(0, 0, 14, 0), 12000, 218},
        {"Library/Corva Default Resources", GUID(), 12000, 114},
        {"library/corva default resources", GUID(), 12001, 114},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SerializedFileWriter writer(Settings(17));
        // The inner call runs first and supplies the external's index, which the script type then
        // refers to.
        const int16_t script = writer.AddScriptType(writer.AddExternal(c.path, c.guid), c.script);
        writer.AddRawObject(1, 114, {0, 0, 0, 0}, nullptr, script);
        const std::string path = Write(writer, "builtin" + std::to_string(index++) + ".assets");
        const SerializedFile* file = Open(path).stream;
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(c.expected, file->GetTypes()[file->GetObjects()[0].typeIndex].GetClassID()) << c.path;
    }
}
} // namespace
