/*
 * Runs resource requests through a loader whose delegate is scripted to serve, decline or fail
 * halfway, and checks what a reader of the clip gets back. A clip source made by the loader turns
 * size queries and reads into requests, which reach the delegate on the queue given with it. The
 * delegate answers at once from a fixed string and counts the requests and the blocks released, so
 * the test can compare the two. Two further tests cover a loader with no delegate and the parsing
 * of URL schemes.
 */
#include "Platform/Media/AssetResourceLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Answers each request as its table says, on the queue it was given.
class ScriptedResourceDelegate : public media::AssetResourceLoaderDelegate
{
public:
    enum Answer
    {
        kDecline,
        kServe,
        kServeHalfAndFail,
    };
    explicit ScriptedResourceDelegate(Answer answer, std::string bytes) : m_Answer(answer), m_Bytes(std::move(bytes)) {}

    bool
    ShouldWaitForLoadingOfRequestedResource(media::AssetResourceLoader&,
                                            const std::shared_ptr<media::AssetResourceLoadingRequest>& request) override
    {
        // This is overwritten by each request, so it tells where the latest one ran. It stays
        // false unless the test sets the queue pointer before the first request.
        onQueue = queue != nullptr && queue->IsCurrent();
        ++calls;
        // Declining comes before the request is touched, so it carries no size and no data.
        if (m_Answer == kDecline)
            return false;
        // Only a request that asks for content information has this object; for a plain read the
        // pointer is null and the size is not reported.
        if (media::ContentInformationRequest* information = request->GetContentInformationRequest())
            information->contentLength = static_cast<int64_t>(m_Bytes.size());
        const int64_t offset = request->GetRequestedOffset();
        // The length is cut at the end of the bytes. With 10 bytes, 6 asked for at offset 2 stay
        // 6, at offset 8 they become 2, and at offset 12 the result is -2.
        int64_t length =
            std::min<int64_t>(request->GetRequestedLength(), static_cast<int64_t>(m_Bytes.size()) - offset);
        // The 6-byte read becomes 3 bytes, followed by the error below.
        if (m_Answer == kServeHalfAndFail)
            length /= 2;
        // Zero or a negative length hands over no block, which keeps a negative size away from the
        // allocation.
        if (length > 0)
        {
            char* copy = new char[length];
            std::memcpy(copy, m_Bytes.data() + offset, static_cast<size_t>(length));
            // The block is passed on without a copy, so it must be heap memory that lives until
            // the callback deletes it. The callback also counts on this delegate, which therefore
            // has to outlive the data.
            request->RespondWithData(media::MediaData::WithBytesNoCopy(copy, static_cast<size_t>(length),
                                                                       [this](void* bytes, size_t)
                                                                       {
                                                                           delete[] static_cast<char*>(bytes);
                                                                           ++freed;
                                                                       }));
        }
        if (m_Answer == kServeHalfAndFail)
            request->FinishLoadingWithError("lost");
        else
            request->FinishLoading();
        return true;
    }
    // There is nothing to undo here, as a request is either declined or finished before the method
    // above returns.
    void DidCancelLoadingRequest(media::AssetResourceLoader&,
                                 const std::shared_ptr<media::AssetResourceLoadingRequest>&) override
    {
    }

    media::DispatchQueue* queue = nullptr;
    // The counters and the flag are atomic because they are written while requests and releases
    // are handled and read from the test body.
    std::atomic<int> calls{0};
    std::atomic<int> freed{0};
    std::atomic<bool> onQueue{false};

private:
    Answer m_Answer;
    std::string m_Bytes;
};

TEST(AssetResourceLoaderTests, AClipSourceReadsThroughTheDelegateOnItsQueue)
{
    struct Case
    {
        const char* name;
        ScriptedResourceDelegate::Answer answer;
        int64_t size;
        int64_t read; // of a 6-byte read at 2
    };
    const Case cases[] = {
        {"served", ScriptedResourceDelegate::kServe, 10, 6},
        {"declined", ScriptedResourceDelegate::kDecline, -1, -1},
        // Bytes that arrived before the failure still count.
        {"half then failed", ScriptedResourceDelegate::kServeHalfAndFail, 10, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The order of these locals matters: they are destroyed in reverse, so the source and the
        // loader go before the delegate and the queue they were given.
        media::DispatchQueue queue("MediaTestQueue");
        ScriptedResourceDelegate delegate(c.answer, "0123456789");
        delegate.queue = &queue;
        media::AssetResourceLoader loader;
        loader.SetDelegate(&delegate, &queue);
        std::unique_ptr<media::ClipByteSource> source = loader.CreateClipSource("corvavideo://clip");
        // The failing delegate gives half of the two bytes the size request
        // asks for, which is no content information.
        if (c.answer != ScriptedResourceDelegate::kServeHalfAndFail)
        {
            EXPECT_EQ(source->GetSize(), c.size);
        }
        uint8_t buffer[16] = {};
        EXPECT_EQ(source->ReadAt(2, buffer, 6), c.read);
        if (c.read > 0)
        {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(c.read)),
                      std::string("234567").substr(0, c.read));
        }
        EXPECT_TRUE(delegate.onQueue.load());
        if (c.answer == ScriptedResourceDelegate::kServe)
        {
            // This read must be answered without asking the delegate. A request at offset 10 would
            // count a call but release no block, and the comparison of the two counters below
            // would fail.
            EXPECT_EQ(source->ReadAt(10, buffer, 6), 0); // the end
        }
        // Every answer's data was let go once read.
        EXPECT_EQ(delegate.freed.load(), c.answer == ScriptedResourceDelegate::kDecline ? 0 : delegate.calls.load());
    }
}

TEST(AssetResourceLoaderTests, WithoutADelegateEveryRequestIsDeclined)
{
    media::AssetResourceLoader loader;
    auto request = std::make_shared<media::AssetResourceLoadingRequest>("corvavideo://clip", false, 0, 4);
    // With nobody to ask, Load returns false and the request itself is also marked as failed.
    EXPECT_FALSE(loader.Load(request));
    EXPECT_TRUE(request->HasFailed());
    std::string error;
    // The source is still created without a delegate; the failure shows up when the reader opens
    // it, as a null reader with a reason.
    EXPECT_EQ(media::ClipReader::OpenSource(loader.CreateClipSource("corvavideo://clip"), error), nullptr);
    EXPECT_NE(error, "");
}

TEST(AssetResourceLoaderTests, RequestsNameTheirSchemeAsWritten)
{
    // The case of the scheme is kept, so HTTPS does not become https. A text with no colon, with
    // nothing before the colon or with a leading digit gives an empty scheme.
    const std::pair<const char*, const char*> cases[] = {{"corvavideo://a/b.mp4", "corvavideo"},
                                                         {"HTTPS://x", "HTTPS"},
                                                         {"no-scheme/path", ""},
                                                         {":bad", ""},
                                                         {"1x://y", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(media::AssetResourceLoadingRequest(c.first, false, 0, 0).GetURLScheme(), c.second) << c.first;
}
} // namespace
