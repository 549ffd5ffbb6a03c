/*
 * Checks what SampleClip::Reload does to a clip's name and to its place in a list of modified
 * clips. A clip loaded from a written file is read again from it, whereas one made at run time
 * keeps its state; both end up unlinked from the list.
 */
#include "Runtime/Audio/SampleClip.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
class SampleClipReloadTest : public PersistenceTest::Fixture
{
};

TEST_F(SampleClipReloadTest, AClipFromAFileIsReadAgainAndLeavesTheModifiedList)
{
    SampleClip& saved = Make<SampleClip>();
    saved.SetName("Thunder");
    SerializedFileWriter writer;
    writer.AddObject(saved, 1);
    const std::string path = Write(writer, "clips.assets");

    SampleClip* clip = dynamic_cast<SampleClip*>(Manager().LoadObject(IDOf(path, 1)));
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->IsPersistent());
    // Changed in memory only, so the old name can come back only from the file.
    clip->SetName("changed in play mode");
    List<SampleClip> modified;
    modified.push_back(clip->m_ModifiedNode);

    clip->Reload();
    EXPECT_STREQ(clip->GetName(), "Thunder");
    EXPECT_FALSE(clip->m_ModifiedNode.IsInList());
    EXPECT_TRUE(modified.empty());
    EXPECT_EQ(clip, Live(IDOf(path, 1))) << "read again in place";
}

TEST_F(SampleClipReloadTest, AClipMadeAtRunTimeOnlyLeavesTheList)
{
    SampleClip& clip = Make<SampleClip>();
    clip.SetName("generated");
    List<SampleClip> modified;
    modified.push_back(clip.m_ModifiedNode);
    LogEntries log;
    clip.Reload();
    EXPECT_TRUE(modified.empty());
    EXPECT_STREQ(clip.GetName(), "generated");
    // A clip without a file must reload quietly.
    EXPECT_EQ(log.Count("Trying to reload asset from disk that is not stored on disk"), 0u);
}
} // namespace
