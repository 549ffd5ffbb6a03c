/*
 * Builds binary subprogram blobs in memory for tests. Each writer call appends to one public byte
 * buffer and returns the writer, so a blob is written as a chain of calls in the order of its
 * sections. The writer checks neither that order nor the counts, which the caller writes by hand
 * and must keep in step with what follows them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes subprogram blobs word by word.
class BlobWriter
{
public:
    BlobWriter& Word(uint32_t value)
    {
        // The low byte goes first on any host, so 0x100 is stored as 00 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    BlobWriter& Bytes(const std::string& data)
    {
        // The length word holds the size before padding: "codes" stores 5 and then takes 8 bytes.
        // Padding looks at the whole buffer, so it suits the string only when writing starts on a
        // multiple of 4.
        Word(uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    BlobWriter& Header(uint32_t version)
    {
        Word(0x0C044F32).Word(version);
        return Word(0xAAAAAAAA).Word(0xBBBBBBBB).Word(0).Word(0);
    }
    // Name and the six words of a block parameter.
    BlobWriter& Parameter(const std::string& name, uint32_t type, uint32_t rows, uint32_t dim, uint32_t matrix,
                          uint32_t arraySize, uint32_t index)
    {
        return Bytes(name).Word(type).Word(rows).Word(dim).Word(matrix).Word(arraySize).Word(index);
    }
    BlobWriter& Entry(const std::string& name, uint32_t kind, uint32_t a, uint32_t b)
    {
        return Bytes(name).Word(kind).Word(a).Word(b);
    }

    std::vector<uint8_t> bytes;
};

// A blob with something of every section.
inline std::vector<uint8_t> FullBlob()
{
    BlobWriter w;
    w.Header(3);
    w.Word(2).Bytes("BLOB_KEY_ONE").Bytes("BLOB_K");
    w.Bytes("codes"); // 5 bytes, padded to 8
    w.Word(0x100);
    w.Word(4).Word(0).Word(3).Word(2).Word(5).Word(7).Word(3).Word(9).Word(0xFFFFFFFF);
    w.Word(2);
    w.Bytes("$Globals").Word(0).Word(2);
    w.Parameter("_Color", 0, 1, 4, 0, 0, 16).Parameter("_Matrix", 0, 4, 4, 1, 2, 32);
    w.Bytes("UnityPerDraw").Word(128).Word(1);
    w.Parameter("_World", 0, 4, 4, 1, 0, 0);
    w.Word(7);
    // The last word packs two values: the low byte is the dimension 2, and the bits above it are
    // the sampler index, -1 here and 3 in the next entry.
    w.Entry("_MainTex", 0, 1, 0xFFFFFF02);
    w.Entry("_Other", 0, 2, 0x00000302);
    w.Entry("UnityPerDraw", 1, 4, 0);
    w.Entry("_Buffer", 2, 5, 0);
    w.Entry("_UAV", 3, 6, 9);
    w.Entry("sampler_X", 4, 3, 0x55);
    w.Entry("ignored", 9, 1, 1);
    return w.bytes;
}
