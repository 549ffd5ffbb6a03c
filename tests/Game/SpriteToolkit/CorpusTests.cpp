/*
 * Builds a small sprite collection and an animation library, packs their stored fields into one
 * byte seed, and checks that both halves read back into fresh scripts with the same values. The
 * seed is a 4-byte length, then the collection's bytes, then the library's bytes up to the end, so
 * a reader needs the length to find where the second half starts. The same bytes then run through
 * the fuzz target's exercise function and can be saved as a corpus file. A second test replays the
 * stored corpus through that function.
 */
#include "fuzz/SpriteToolkitExercise.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixSpriteAnimation;
using PixToolkit::PixSpriteAnimationClip;
using PixToolkit::PixSpriteAnimationFrame;

class CorpusTest : public SpriteSceneTest
{
protected:
    // The collection's and the library's fields as the fuzz target reads
    // them: the collection's length, its bytes, the library's.
    std::vector<uint8_t> Seed(PixSpriteCollectionData* collection, PixSpriteAnimation* library)
    {
        // The cast is unchecked, so this works only for scripts whose native object really is a
        // MonoBehaviour.
        auto native = [](CorvaEngine::Object* script)
        { return static_cast<MonoBehaviour*>(GetCachedNativePointer(script)); };
        const dynamic_array<uint8_t> first = spritetoolkitfuzz::WriteFields(*native(collection));
        const dynamic_array<uint8_t> second = spritetoolkitfuzz::WriteFields(*native(library));
        // Reserves the header before the fields are appended. The length is copied in with memcpy
        // in the machine's own byte order, and the reading test takes it out the same way.
        std::vector<uint8_t> seed(4);
        const uint32_t length = uint32_t(first.size());
        std::memcpy(seed.data(), &length, 4);
        seed.insert(seed.end(), first.begin(), first.end());
        seed.insert(seed.end(), second.begin(), second.end());
        return seed;
    }
    // Frames get sprite ids 0, 3, 6 and 9, which stay inside the ten definitions of the atlas used
    // here, and only the third frame carries the event flag. Distinct values per clip and frame
    // make a swapped or shifted field visible after reading.
    PixSpriteAnimation* WalkLibrary(PixSpriteCollectionData* atlas)
    {
        auto* library = Script<PixSpriteAnimation>(*MakeObject("Library"));
        library->clips = Nakri::Array<PixSpriteAnimationClip*>::New(3);
        for (int32_t c = 0; c < 3; ++c)
        {
            PixSpriteAnimationClip* clip = PixSpriteAnimationClip::New();
            clip->name = Text(("clip" + std::to_string(c)).c_str());
            // Gives the modes 0, 2 and 4; the test below expects the last one to read back as
            // RandomFrame.
            clip->wrapMode = PixToolkit::PixSpriteAnimationWrapMode(c * 2);
            clip->frames = Nakri::Array<PixSpriteAnimationFrame*>::New(4);
            for (int32_t k = 0; k < 4; ++k)
            {
                PixSpriteAnimationFrame* frame = PixSpriteAnimationFrame::New();
                frame->spriteCollection = atlas;
                frame->spriteId = k * 3;
                frame->triggerEvent = k == 2;
                frame->eventInfo = Text("step");
                clip->frames->GetData()[k] = frame;
            }
            library->clips->GetData()[c] = clip;
        }
        return library;
    }
};

TEST_F(CorpusTest, StoredFieldsReadBackInTheirOrder)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* atlas = TenQuads();
            atlas->collectionName = Text("Stored");
            atlas->definitions->GetData()[2]->colliderKind = PixToolkit::PixSpriteColliderKind::Box;
            atlas->definitions->GetData()[2]->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}, {1, 1, 0}});
            atlas->buildStamp = 77;
            const std::vector<uint8_t> seed = Seed(atlas, WalkLibrary(atlas));
            uint32_t length = 0;
            std::memcpy(&length, seed.data(), 4);

            MonoBehaviour* native = nullptr;
            auto* read = spritetoolkitfuzz::AddScript<PixSpriteCollectionData>(*MakeObject("Read"), &native);
            // Skips the 4-byte header and hands over exactly the collection's part, so none of the
            // library's bytes are offered to this read.
            spritetoolkitfuzz::ReadFields(*native, seed.data() + 4, length);
            EXPECT_EQ(System::String::ToUtf8(read->collectionName), "Stored");
            EXPECT_EQ(read->buildStamp, 77);
            // Stops the lambda here on a wrong count, because the next lines index definitions up
            // to 9 without a check.
            ASSERT_EQ(read->DefinitionCount(), 10);
            EXPECT_EQ(System::String::ToUtf8(read->definitions->GetData()[9]->name), "s9");
            EXPECT_EQ(read->definitions->GetData()[2]->colliderKind, PixToolkit::PixSpriteColliderKind::Box);
            EXPECT_EQ(read->definitions->GetData()[3]->vertexUvs->GetData()[1].x,
                      atlas->definitions->GetData()[3]->vertexUvs->GetData()[1].x);

            auto* library = spritetoolkitfuzz::AddScript<PixSpriteAnimation>(*MakeObject("ReadLibrary"), &native);
            // The library has no length of its own: its part is what remains after the header and
            // the collection, seed.size() - 4 - length.
            spritetoolkitfuzz::ReadFields(*native, seed.data() + 4 + length, seed.size() - 4 - length);
            ASSERT_EQ(Nakri::Array<PixSpriteAnimationClip*>::LengthOf(library->clips), 3);
            EXPECT_EQ(System::String::ToUtf8(library->clips->GetData()[1]->name), "clip1");
            EXPECT_EQ(library->clips->GetData()[2]->wrapMode, PixToolkit::PixSpriteAnimationWrapMode::RandomFrame);
            EXPECT_EQ(library->clips->GetData()[0]->frames->GetData()[3]->spriteId, 9);
            EXPECT_TRUE(library->clips->GetData()[0]->frames->GetData()[2]->triggerEvent);

            spritetoolkitfuzz::ExerciseSpriteToolkit(seed.data(), seed.size());

            // Writes the seeds of the fuzz corpus when asked.
            if (const char* folder = std::getenv("CORVA_SPRITE_TOOLKIT_SEEDS"))
            {
                std::ofstream(std::filesystem::path(folder) / "ten-quads-three-clips", std::ios::binary)
                    .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
            }
        });
}

TEST_F(CorpusTest, TheFuzzCorpusReplays)
{
    // Requires at least one replayed input, so an empty corpus cannot pass as a success.
    EXPECT_GT(ReplayCorpus("sprite-toolkit-corpus", spritetoolkitfuzz::ExerciseSpriteToolkit), 0u);
}
} // namespace
} // namespace SpriteToolkitTests
