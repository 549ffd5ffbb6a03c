/*
 * Checks how a renderer turns the unique ID or name of a sorting layer, together with an order,
 * into the layer value and the key it sorts by. Layer values come from positions in the tag
 * manager's list, so each test installs a manager of its own, filled from hand-built bytes. It is
 * taken out of the manager table before it is destroyed, so that no lookup can reach a dead
 * object.
 */
#include "Runtime/Core/TagManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
const char kInvalidLayerID[] =
    "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";

// The stored fields of a tag manager: no tags, 32 unnamed layers and the given sorting layers.
dynamic_array<uint8_t> TagManagerBytes(const std::vector<std::pair<std::string, uint32_t>>& sortingLayers)
{
    dynamic_array<uint8_t> bytes;
    // Writes the low byte first by shifting, so the bytes are the same whatever the byte order of
    // the machine.
    auto u32 = [&bytes](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // A string is its length, its characters and zeros up to the next multiple of 4. "Default"
    // takes 4 + 7 + 1 = 12 bytes, while an empty name is the length alone.
    auto text = [&](const std::string& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        for (char c : s)
            bytes.push_back(static_cast<uint8_t>(c));
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    };
    u32(0);
    u32(32);
    for (int i = 0; i < 32; ++i)
        text("");
    u32(static_cast<uint32_t>(sortingLayers.size()));
    // The position of a layer is not stored as a value. It follows from the order of the entries
    // here.
    for (const auto& layer : sortingLayers)
    {
        text(layer.first);
        u32(layer.second);
    }
    return bytes;
}

TEST_F(RendererTest, SortingLayerByUniqueIDAndByName)
{
    ManagerTableScope table;
    TagManager* tags = NewTestObject<TagManager>();
    // "Default" stands in the middle on purpose. Values count from it, so "Back" gets 0 - 1 = -1
    // and "Front" 2 - 1 = 1. The IDs 7 and 9 are no valid positions, which keeps the two kinds of
    // number apart.
    dynamic_array<uint8_t> bytes = TagManagerBytes({{"Back", 7}, {"Default", 0}, {"Front", 9}});
    ReadObjectFields<BinaryStreamReader>(*tags, bytes);
    SetGameManager(kManagerTagManager, tags);

    SpriteRenderer& renderer = MakeSpriteRenderer("r", nullptr);
    struct Case
    {
        const char* name;
        uint32_t id;
        bool valid;
        uint32_t expectedID;
        int32_t expectedValue;
    };
    // Each case starts from the state the previous one left.
    const Case cases[] = {
        {"after Default", 9, true, 9, 1},
        {"before Default", 7, true, 7, -1},
        {"an index, not an ID", 2, false, 7, -1},
        {"Default", 0, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        renderer.SetSortingLayerID(c.id);
        // The error has to appear for the invalid ID and for no other. The refused 2 is the
        // position of "Front", and the renderer stays on layer 7.
        EXPECT_EQ(log.Text().find(kInvalidLayerID) != std::string::npos, !c.valid);
        EXPECT_EQ(renderer.GetSortingLayerID(), c.expectedID);
        EXPECT_EQ(renderer.GetSortingLayer(), c.expectedValue);
    }

    renderer.SetSortingLayerName("Front");
    EXPECT_EQ(renderer.GetSortingLayerID(), 9u);
    EXPECT_EQ(renderer.GetSortingLayer(), 1);
    // An unknown name is the ID 0 of "Default".
    renderer.SetSortingLayerName("Nowhere");
    EXPECT_EQ(renderer.GetSortingLayerID(), 0u);
    EXPECT_EQ(renderer.GetSortingLayer(), 0);

    SetGameManager(kManagerTagManager, nullptr);
    DestroySingleObject(tags);
}
TEST_F(RendererTest, SortingKeysOrderByLayerValueThenOrder)
{
    ManagerTableScope table;
    TagManager* tags = NewTestObject<TagManager>();
    dynamic_array<uint8_t> bytes = TagManagerBytes({{"Back", 7}, {"Default", 0}});
    ReadObjectFields<BinaryStreamReader>(*tags, bytes);
    SetGameManager(kManagerTagManager, tags);

    SpriteRenderer& renderer = MakeSpriteRenderer("r", nullptr);
    struct Case
    {
        uint32_t layerID;
        int16_t order;
        uint32_t key;
    };
    // The layer value and the order are each offset by 0x8000 and put side by side. Layer 7 has
    // value -1, giving 0x7FFF, and order 5 gives 0x8005. The extreme orders give 0x0000 and 0xFFFF
    // and do not spill into the layer half.
    const Case cases[] = {{7, 5, 0x7FFF8005u}, {0, -32768, 0x80000000u}, {0, 32767, 0x8000FFFFu}, {7, 0, 0x7FFF8000u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.layerID << " " << c.order);
        renderer.SetSortingLayerID(c.layerID);
        renderer.SetSortingOrder(c.order);
        EXPECT_EQ(renderer.GetSortingKey(), c.key);
    }

    // An invalid ID keeps layer and key.
    {
        LogCapture log;
        renderer.SetSortingLayerID(123);
        EXPECT_NE(log.Text().find(kInvalidLayerID), std::string::npos);
    }
    EXPECT_EQ(renderer.GetSortingKey(), 0x7FFF8000u);
    // The empty name is "Default" without an error.
    {
        LogCapture log;
        renderer.SetSortingLayerName("");
        EXPECT_EQ(log.Text(), "");
    }
    EXPECT_EQ(renderer.GetSortingLayerID(), 0u);
    EXPECT_EQ(renderer.GetSortingKey(), 0x80008000u);

    // The same order twice recomputes once: a key changed behind the
    // renderer's back stays until the order really changes.
    renderer.SetSortingOrder(3);
    // The low word is a key that fits neither the layer nor the order, so any recomputation would
    // show. The high word holds the twenty set bits of no sorting group, with order 0 in the
    // group.
    renderer.SetLayeringData(uint64_t(0x12345678u) | (uint64_t(0xFFFFF000u) << 32));
    renderer.SetSortingOrder(3);
    EXPECT_EQ(renderer.GetSortingKey(), 0x12345678u);
    renderer.SetSortingOrder(4);
    EXPECT_EQ(renderer.GetSortingKey(), 0x80008004u);

    SetGameManager(kManagerTagManager, nullptr);
    DestroySingleObject(tags);
}
} // namespace
