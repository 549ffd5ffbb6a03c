/*
 * Checks that a static sprite batcher's serialized fields survive a round trip, and that the fuzz
 * entry point copes with stored inputs. The first test fills a batcher, writes its fields to
 * bytes, reads them into a second batcher and compares samples. The same bytes then become a fuzz
 * input, which can be saved as a corpus seed. The second test replays the stored corpus through
 * that entry point. Both share a fixture that registers a script mapper holding the runtime sprite
 * shader.
 */
#include "fuzz/RuntimeSpriteExercise.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixBatchedSprite;
using PixToolkit::PixBatchedSpriteType;
using PixToolkit::PixStaticSpriteBatcher;

class RuntimeSpriteCorpusTest : public SpriteSceneTest
{
protected:
    RuntimeSpriteCorpusTest()
    {
        mapper = NewTestObject<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, mapper);
        shader = NewTestObject<Shader>();
        shader->SetName(GameLiterals::RuntimeSpriteShader);
        mapper->AddShader(*shader, GameLiterals::RuntimeSpriteShader);
    }
    ~RuntimeSpriteCorpusTest() override
    {
        // Order matters: the test's objects go first, while mapper and shader still exist. The
        // manager slot is cleared before the mapper is destroyed, so it does not point at a dead
        // object.
        DestroyMade();
        SetGameManager(kManagerScriptMapper, nullptr);
        DestroySingleObject(mapper);
        DestroySingleObject(shader);
    }
    ScriptMapper* mapper = nullptr;
    Shader* shader = nullptr;
};

TEST_F(RuntimeSpriteCorpusTest, StoredBatcherFieldsReadBackInTheirOrder)
{
    Guarded(
        [&]
        {
            MonoBehaviour* native = nullptr;
            auto* written = spritetoolkitfuzz::AddScript<PixStaticSpriteBatcher>(*MakeObject("Written"), &native);
            written->version = 2;
            written->scale = Vector3(2, 1, 1);
            auto* text = static_cast<PixToolkit::PixTextMeshData*>(PixToolkit::PixTextMeshData::StaticClass()->New());
            text->maxCharacters = 5;
            written->textMeshSettings = ArrayOf<PixToolkit::PixTextMeshData*>({text});
            std::vector<PixBatchedSprite*> entries;
            for (int32_t k = 0; k < 6; ++k)
            {
                auto* entry = static_cast<PixBatchedSprite*>(PixBatchedSprite::StaticClass()->New());
                // The six entries take the type values 0 to 5, so each has a different kind; entry
                // 4 must read back as ClippedSprite.
                entry->type = PixBatchedSpriteType(k);
                entry->spriteId = k % 3;
                // Parents run from -2 to 3, so negative ids are stored too; entry 4 gets 4 - 2 =
                // 2, the value checked below.
                entry->parentId = k - 2;
                // Just the last entry refers to the single text mesh setting, at index 0; the
                // others hold -1.
                entry->textMeshIndex = k == 5 ? 0 : -1;
                entry->position = Vector3(float(k), 0, 0);
                entry->dimensions = Vector2(20, 10);
                entry->set_BorderBottomLeft(Vector2(0.25f, 0.25f));
                entry->set_BorderTopRight(Vector2(0.75f, 0.75f));
                entry->flags = PixToolkit::PixBatchedSpriteFlags(1);
                entry->set_Text(Text("HI"));
                entries.push_back(entry);
            }
            written->entries = ArrayOf<PixBatchedSprite*>(entries);
            // The bytes must be taken here, because the next AddScript call points native at the
            // second batcher.
            const dynamic_array<uint8_t> fields = spritetoolkitfuzz::WriteFields(*native);

            auto* read = spritetoolkitfuzz::AddScript<PixStaticSpriteBatcher>(*MakeObject("Read"), &native);
            spritetoolkitfuzz::ReadFields(*native, fields.data(), fields.size());
            EXPECT_EQ(read->version, 2);
            EXPECT_FLOAT_EQ(read->scale.x, 2.0f);
            // A fatal check, since the lines below index entries up to 5.
            ASSERT_EQ(Nakri::Array<PixBatchedSprite*>::LengthOf(read->entries), 6);
            EXPECT_EQ(read->entries->GetData()[4]->type, PixBatchedSpriteType::ClippedSprite);
            EXPECT_EQ(read->entries->GetData()[4]->parentId, 2);
            EXPECT_EQ(read->entries->GetData()[5]->textMeshIndex, 0);
            EXPECT_FLOAT_EQ(read->entries->GetData()[3]->get_BorderTopRight().x, 0.75f);
            EXPECT_EQ(System::String::ToUtf8(read->entries->GetData()[1]->get_Text()), "HI");
            ASSERT_EQ(Nakri::Array<PixToolkit::PixTextMeshData*>::LengthOf(read->textMeshSettings), 1);
            EXPECT_EQ(read->textMeshSettings->GetData()[0]->maxCharacters, 5);

            // The fuzz input is one leading byte of value 1 followed by the serialized fields, so
            // the field data starts at offset 1.
            std::vector<uint8_t> seed = {1};
            seed.insert(seed.end(), fields.begin(), fields.end());
            runtimespritefuzz::ExerciseRuntimeSprites(seed.data(), seed.size());

            // Writes the batcher seed of the fuzz corpus when asked.
            if (const char* folder = std::getenv("CORVA_RUNTIME_SPRITE_SEEDS"))
            {
                // The folder has to exist already: opening an ofstream creates the file but no
                // directories.
                std::ofstream(std::filesystem::path(folder) / "batcher-six-kinds", std::ios::binary)
                    .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
                // Half the length cuts the field data short, giving the corpus an input that ends
                // early.
                std::ofstream(std::filesystem::path(folder) / "batcher-truncated", std::ios::binary)
                    .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size() / 2));
            }
        });
}

// Every stored input runs through the packer-text builder or a batcher
// bake without raising and inside the mesh's limits.
TEST_F(RuntimeSpriteCorpusTest, TheFuzzCorpusReplays)
{
    const size_t inputs = ReplayCorpus("runtime-sprite-corpus", &runtimespritefuzz::ExerciseRuntimeSprites);
    // Without this check an empty corpus would let the test pass having replayed nothing.
    EXPECT_GT(inputs, 0u);
}
} // namespace
} // namespace SpriteToolkitTests
