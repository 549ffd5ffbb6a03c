#include "tools/DataBuilder/TextureWriter.h"

#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

namespace
{
// The pixel bytes a texture writes and their format.
uint8_t* PixelBytes(Object& object, size_t& size, int32_t& format)
{
    size = 0;
    format = 0;
    if (auto* texture = dynamic_cast<Texture2D*>(&object))
    {
        SharedTextureData* record = texture->GetTextureData();
        if (record == nullptr || record->GetData().empty())
            return nullptr;
        size = record->GetData().size();
        format = record->GetFormat();
        return record->GetDataPtr();
    }
    // Arrays and volumes keep their pixels as they are in either order.
    return nullptr;
}
} // namespace

std::vector<uint8_t> WriteTextureBytes(Object& texture, bool bigEndian)
{
    size_t size = 0;
    int32_t format = 0;
    uint8_t* pixels = PixelBytes(texture, size, format);
    // The pixels go out in the file's order and come back afterwards.
    if (bigEndian)
        SwapTextureImageBytes(pixels, size, format);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    texture.VirtualTransfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    if (bigEndian)
        SwapTextureImageBytes(pixels, size, format);
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    if (bigEndian)
        SwapObjectDataByteOrder(*BuildTextureTypeTree(texture), out);
    return out;
}

std::shared_ptr<TypeTree> BuildTextureTypeTree(Object& texture)
{
    auto tree = std::make_shared<TypeTree>();
    TypeTreeBuilder builder(*tree, kNoTransferOptions);
    texture.VirtualTransfer(builder);
    return tree;
}
