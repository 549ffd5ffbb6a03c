/*
 * Checks the handlers that carry a web request's bytes: downloads are fed with lengths, headers
 * and pieces as a connection would, uploads are read out, and state is compared after each step.
 * Tests written for both handler bases come first, then those for the buffering download, the
 * download base and the raw upload. A handler starts with one reference held by its creator, so
 * tests end with Release instead of delete. The buffer's reserve limit is static and shared by all
 * such handlers, so tests that lower it save the old value and put it back at the end.
 */
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Network/DownloadHandlerBuffer.h"
#include "Runtime/Network/HeaderHelper.h"
#include "Runtime/Network/UploadHandlerRaw.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "tests/Runtime/Network/WebTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace WebTests
{
namespace
{
// Both handler bases, with their wrapper hooks recorded.
template <class Base> class RecordingHandler;

// Declares no destroyed counter of its own: the reference-count test sets one on both
// specialisations, so here it has to come from CountingDownloadHandler.
template <> class RecordingHandler<DownloadHandler> : public CountingDownloadHandler
{
public:
    void OnScriptObjectDetached() override { events.push_back(Describe("detached")); }
    void OnScriptObjectAttached() override { events.push_back(Describe("attached")); }
    std::string Describe(const char* what)
    {
        // The cast holds only because the tests attach managed strings as wrappers. The text of
        // the string then tells in the event log which wrapper was current when the hook ran.
        return std::string(what) + " " + System::String::ToUtf8(reinterpret_cast<System::String*>(GetScriptObject()));
    }
    std::vector<std::string> events;
};

// Mirrors the download specialisation and adds the destruction counter. The typed tests use events
// and destroyed by name, so both specialisations have to offer them.
template <> class RecordingHandler<UploadHandler> : public ScriptedUploadHandler
{
public:
    RecordingHandler() : ScriptedUploadHandler(0, {}) {}
    ~RecordingHandler() override
    {
        // Null unless a test sets it, as in the attach test, which doesn't count destructions.
        if (destroyed != nullptr)
            destroyed->fetch_add(1);
    }
    void OnScriptObjectDetached() override { events.push_back(Describe("detached")); }
    void OnScriptObjectAttached() override { events.push_back(Describe("attached")); }
    std::string Describe(const char* what)
    {
        return std::string(what) + " " + System::String::ToUtf8(reinterpret_cast<System::String*>(GetScriptObject()));
    }
    std::vector<std::string> events;
    // Owned by the test and has to outlive the handler. It is atomic because the last Release, and
    // with it the destructor, may run on another thread.
    std::atomic<int32_t>* destroyed = nullptr;
};

template <class Base> class HandlerBaseTest : public testing::Test
{
};

// A base added here also needs its own RecordingHandler specialisation, because the primary
// template is only declared and can't be instantiated.
typedef testing::Types<DownloadHandler, UploadHandler> HandlerBases;
TYPED_TEST_SUITE(HandlerBaseTest, HandlerBases);

// Creation gives one reference and two AddRef calls make three. Two releases leave one with the
// counter still at 0, and the third brings the counter to exactly 1, whichever thread makes it.
TYPED_TEST(HandlerBaseTest, LastOfThreeReleasesDestroysOnce)
{
    for (bool lastOnAnotherThread : {false, true})
    {
        SCOPED_TRACE(lastOnAnotherThread ? "last release on another thread" : "all on this thread");
        std::atomic<int32_t> destroyed{0};
        RecordingHandler<TypeParam>* handler = CORVA_NEW(RecordingHandler<TypeParam>, kMemWebRequest)();
        handler->destroyed = &destroyed;
        handler->AddRef();
        handler->AddRef();
        handler->Release();
        handler->Release();
        EXPECT_EQ(0, destroyed.load());
        EXPECT_EQ(1, handler->GetRefCount());
        // The join ends the other thread before the counter is read, so the destructor has
        // finished by then.
        if (lastOnAnotherThread)
            std::thread([handler] { handler->Release(); }).join();
        else
            handler->Release();
        EXPECT_EQ(1, destroyed.load());
    }
}

// Replacing a wrapper runs the detach hook for the old one and then the attach hook for the new
// one. Setting null only detaches, and setting null again adds no event, which is why five calls
// would not show up as more than four entries.
TYPED_TEST(HandlerBaseTest, AttachingDetachesTheOldWrapperFirst)
{
    RecordingHandler<TypeParam>* handler = CORVA_NEW(RecordingHandler<TypeParam>, kMemWebRequest)();
    ScriptingObjectPtr first = reinterpret_cast<ScriptingObjectPtr>(System::String::New("first"));
    ScriptingObjectPtr second = reinterpret_cast<ScriptingObjectPtr>(System::String::New("second"));

    handler->SetScriptObject(first);
    handler->SetScriptObject(second);
    EXPECT_EQ(second, handler->GetScriptObject());
    handler->SetScriptObject(nullptr);
    EXPECT_EQ(nullptr, handler->GetScriptObject());
    handler->SetScriptObject(nullptr);
    // The detach hook still sees the old wrapper: its handle goes after it.
    EXPECT_EQ((std::vector<std::string>{"attached first", "detached first", "attached second", "detached second"}),
              handler->events);
    handler->Release();
}

// ---- the buffer handler ----

struct ProgressCase
{
    // Doubles as the suffix of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    int64_t declared; // -1: no content length
    size_t received;
    bool completed;
    float progress;
};

class BufferProgressTest : public testing::TestWithParam<ProgressCase>
{
};

// Progress is received over declared, capped at 1: 250 of 1000 gives 0.25, while 250 of 100 still
// gives 1. Completion gives 1 whatever arrived, even 10 of 1000 or nothing at all. A declared zero
// with no bytes reads 0 instead of dividing by zero.
TEST_P(BufferProgressTest, ReportsProgressAndKeepsEveryByte)
{
    const ProgressCase& c = GetParam();
    DownloadHandlerBuffer* handler = CORVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    // With -1 the length call is left out altogether, which is a different state from declaring
    // zero.
    if (c.declared >= 0)
        handler->ReceiveContentLength(static_cast<uint64_t>(c.declared));
    std::string sent;
    // The alphabet's 26 letters don't divide a piece of 100 evenly, so neighbouring pieces start
    // on different letters ('a', then 'w') and a lost or swapped piece shows in the comparison.
    for (size_t i = 0; i < c.received; ++i)
        sent += static_cast<char>('a' + i % 26);
    // In pieces of at most 100 bytes, as a connection delivers them.
    for (size_t at = 0; at < sent.size(); at += 100)
    {
        // The last piece may be shorter: 250 bytes go in as 100, 100 and 50.
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(100, sent.size() - at));
        EXPECT_EQ(piece, handler->ReceiveData(sent.data() + at, piece));
    }
    if (c.completed)
        handler->CompleteContent();
    EXPECT_FLOAT_EQ(c.progress, handler->GetProgress());
    EXPECT_LE(handler->GetProgress(), 1.0f);
    EXPECT_EQ(c.received, handler->GetDataLength());
    EXPECT_EQ(c.received, handler->GetReceivedBytes());
    EXPECT_GE(handler->GetReservedLength(), handler->GetDataLength());
    EXPECT_EQ(sent, std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataLength()));
    EXPECT_EQ(c.completed, handler->IsDone());
    handler->Release();
}

// For the cases without a length, one piece of 100 fills an array of 100 and reads 1. Three pieces
// leave 300 bytes in an array of 400, so progress drops to 0.75.
INSTANTIATE_TEST_SUITE_P(Table, BufferProgressTest,
                         testing::Values(ProgressCase{"QuarterOfTheDeclaredLength", 1000, 250, false, 0.25f},
                                         ProgressCase{"NothingYet", -1, 0, false, 0.0f},
                                         ProgressCase{"CompletedEmpty", -1, 0, true, 1.0f},
                                         ProgressCase{"PastTheDeclaredLength", 100, 250, false, 1.0f},
                                         ProgressCase{"ExactlyTheDeclaredLength", 300, 300, false, 1.0f},
                                         ProgressCase{"DeclaredZero", 0, 0, false, 0.0f},
                                         // Without a length the array's growth is the measure.
                                         ProgressCase{"NoLengthOnePiece", -1, 100, false, 1.0f},
                                         ProgressCase{"NoLengthGrown", -1, 300, false, 300.0f / 400.0f},
                                         ProgressCase{"CompletedShort", 1000, 10, true, 1.0f}),
                         [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

// The limit bounds only what a declaration reserves up front, not what can be stored: 3000 bytes
// still arrive whole with a limit of 1024. A smaller declaration afterwards doesn't shrink the
// array.
TEST(DownloadHandlerBufferTest, DeclaredLengthReservesAtMostTheLimit)
{
    // The checks up to the restoring call are EXPECT, not ASSERT: a failed ASSERT would return
    // early and leave the lowered limit to later tests.
    const uint64_t previous = DownloadHandlerBuffer::GetReserveLimit();
    DownloadHandlerBuffer::SetReserveLimit(1024);
    DownloadHandlerBuffer* handler = CORVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    // A server may declare any length; the client's allocation stays bounded.
    handler->ReceiveContentLength(uint64_t(1) << 40);
    EXPECT_EQ(1024u, handler->GetReservedLength());
    handler->ReceiveContentLength(512);
    EXPECT_EQ(1024u, handler->GetReservedLength());
    const std::string bytes(3000, 'x');
    handler->ReceiveContentLength(3000);
    handler->ReceiveData(bytes.data(), 1000);
    // Progress follows the latest declaration, 3000, and neither the earlier ones nor the capacity
    // of 1024.
    EXPECT_FLOAT_EQ(1000.0f / 3000.0f, handler->GetProgress());
    handler->ReceiveData(bytes.data() + 1000, 2000);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataLength()));
    EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
    handler->Release();
    DownloadHandlerBuffer::SetReserveLimit(previous);
}

// Past the reserve the array grows towards the declared length, at most four
// times its capacity at a step, and never past what arrives otherwise.
TEST(DownloadHandlerBufferTest, GrowsPastTheLimitTowardsTheDeclaredLength)
{
    struct Case
    {
        const char* name;
        uint64_t declared;
        size_t received;
        uint64_t reserved; // capacity afterwards
    };
    // All start at a reserve of 1024. Byte 1025 would allow 4096, but a declared 3000 stops the
    // step there; a declaration of 2^40 takes the full 4096, and byte 4097 takes 16384. With 1500
    // declared, byte 1025 grows the array to 1500 and byte 1501, past the declaration, doubles it
    // to 3000.
    const Case cases[] = {
        {"ExactlySizedAtTheDeclaredLength", 3000, 3000, 3000},
        {"AHugeDeclarationGrowsFourfold", uint64_t(1) << 40, 1025, 4096},
        {"FourfoldAgainOnceThatIsFull", uint64_t(1) << 40, 4097, 16384},
        {"MoreThanDeclaredDoubles", 1500, 2100, 3000},
    };
    const uint64_t previous = DownloadHandlerBuffer::GetReserveLimit();
    DownloadHandlerBuffer::SetReserveLimit(1024);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DownloadHandlerBuffer* handler = CORVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        handler->ReceiveContentLength(c.declared);
        std::string sent;
        for (size_t i = 0; i < c.received; ++i)
            sent += static_cast<char>('a' + i % 26);
        // Single bytes make each growth step start at the first byte that doesn't fit, so the
        // final capacity shows the growth rule and not the size of a piece.
        for (size_t at = 0; at < sent.size(); at += 1)
            handler->ReceiveData(sent.data() + at, 1);
        EXPECT_EQ(c.reserved, handler->GetReservedLength());
        EXPECT_EQ(sent, std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataLength()));
        handler->Release();
    }
    DownloadHandlerBuffer::SetReserveLimit(previous);
}

// Scripts poll the progress on the main thread while the connection's thread
// receives and regrows the array: what they read stays in range and, against
// a declared length, never goes back.
TEST(DownloadHandlerBufferTest, ProgressPolledWhileBytesArriveStaysInRange)
{
    const uint64_t previous = DownloadHandlerBuffer::GetReserveLimit();
    DownloadHandlerBuffer::SetReserveLimit(4096);
    for (const bool declared : {true, false})
    {
        SCOPED_TRACE(declared ? "declared length" : "no length");
        DownloadHandlerBuffer* handler = CORVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        // 512 pieces of 512 bytes make 262144, far above the limit of 4096, so the array has to
        // regrow several times while it is being polled. With the length declared, fourfold steps
        // go through 16384 and 65536 to 262144.
        const std::string piece(512, 'p');
        const size_t pieces = 512;
        std::atomic<bool> finished{false};
        std::thread connection(
            [&]
            {
                if (declared)
                    handler->ReceiveContentLength(piece.size() * pieces);
                for (size_t i = 0; i < pieces; ++i)
                    handler->ReceiveData(piece.data(), static_cast<uint32_t>(piece.size()));
                // Pairs with the acquire load in the polling loop.
                finished.store(true, std::memory_order_release);
            });
        float last = 0.0f;
        bool inRange = true, neverBack = true;
        while (!finished.load(std::memory_order_acquire))
        {
            const float now = handler->GetProgress();
            inRange = inRange && now >= 0.0f && now <= 1.0f;
            // Without a length, progress may fall: a full array reads 1, and the next growth
            // enlarges the divisor. Only the declared case is held to rising values.
            neverBack = neverBack && (!declared || now >= last);
            last = now;
        }
        // The lambda refers to locals of this iteration, and the checks below read the handler's
        // final state, so the thread has to end first.
        connection.join();
        EXPECT_TRUE(inRange);
        EXPECT_TRUE(neverBack);
        EXPECT_EQ(piece.size() * pieces, handler->GetDataLength());
        if (declared)
        {
            EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
        }
        handler->Release();
    }
    DownloadHandlerBuffer::SetReserveLimit(previous);
}

// A length declared once bytes have arrived moves them into the reserve.
TEST(DownloadHandlerBufferTest, ALengthDeclaredAfterTheFirstBytesKeepsThem)
{
    const uint64_t previous = DownloadHandlerBuffer::GetReserveLimit();
    DownloadHandlerBuffer::SetReserveLimit(1024);
    DownloadHandlerBuffer* handler = CORVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    std::string sent;
    for (size_t i = 0; i < 3000; ++i)
        sent += static_cast<char>('a' + i % 26);
    // These 100 bytes are stored before any length is known. Declaring 600 then resizes the array
    // to exactly 600, and the next 500 bytes fill it without another growth.
    handler->ReceiveData(sent.data(), 100);
    handler->ReceiveContentLength(600);
    EXPECT_EQ(600u, handler->GetReservedLength());
    handler->ReceiveData(sent.data() + 100, 500);
    EXPECT_EQ(600u, handler->GetReservedLength());
    // Past the limit: one step to the declared length.
    handler->ReceiveContentLength(3000);
    // The new declaration is cut to the limit. The 2400 bytes that follow need 3000 in total,
    // which is within four times 1024, so a single growth lands exactly on 3000.
    EXPECT_EQ(1024u, handler->GetReservedLength());
    handler->ReceiveData(sent.data() + 600, 2400);
    EXPECT_EQ(3000u, handler->GetReservedLength());
    EXPECT_EQ(sent, std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataLength()));
    handler->Release();
    DownloadHandlerBuffer::SetReserveLimit(previous);
}

// A connection may hand over an empty piece (an empty body can arrive as
// one), before anything has been stored.
TEST(DownloadHandlerBufferTest, AnEmptyPieceIsAcceptedWithoutChange)
{
    for (const bool declared : {false, true})
    {
        SCOPED_TRACE(declared ? "declared length" : "no length");
        DownloadHandlerBuffer* handler = CORVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        if (declared)
            handler->ReceiveContentLength(0);
        const char bytes[] = "x";
        EXPECT_EQ(0u, handler->ReceiveData(bytes, 0));
        EXPECT_EQ(0u, handler->GetDataLength());
        EXPECT_EQ(0u, handler->GetReceivedBytes());
        EXPECT_FLOAT_EQ(0.0f, handler->GetProgress());
        // A declared length of zero doesn't refuse later bytes: this one is stored, and the empty
        // piece after it leaves it in place.
        EXPECT_EQ(1u, handler->ReceiveData(bytes, 1));
        EXPECT_EQ(0u, handler->ReceiveData(bytes, 0));
        EXPECT_EQ("x", std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataLength()));
        handler->Release();
    }
}

// ---- the download handler base ----

class LongDownload : public CountingDownloadHandler
{
public:
    // Claims 5 GiB without storing anything, a size that doesn't fit in 32 bits.
    uint64_t GetDataLength() override { return uint64_t(5) << 30; }
};

TEST(DownloadHandlerTest, TimeRemainingIsUnknownUntilBytesArriveAndCountsPastTwoGiB)
{
    LongDownload* handler = CORVA_NEW(LongDownload, kMemWebRequest)();
    // Taken before OnStart, while the closing time is read after GetTimeRemaining, so the span
    // measured here is at least as long as the handler's own and can serve as its upper bound.
    const double start = GetTimeSinceStartup();
    EXPECT_EQ(0u, handler->OnStart());
    // With no bytes received there is no rate to extrapolate from, and -1 stands for unknown.
    EXPECT_EQ(-1.0, handler->GetTimeRemaining());
    handler->CountReceived(uint64_t(3) << 30);
    const double remaining = handler->GetTimeRemaining();
    // The test runs far quicker than 0.1 seconds, and the bounds expect elapsed time to count as
    // at least that. A quick run therefore gives about 0.1 * 2 / 3, or 0.067 seconds.
    const double elapsed = std::max(GetTimeSinceStartup() - start, 0.1);
    // Two of five GiB left at three GiB per elapsed time.
    EXPECT_GE(remaining, 0.1 * 2.0 / 3.0 - 1e-9);
    EXPECT_LE(remaining, elapsed * 2.0 / 3.0 + 1e-9);
    handler->Release();
}

// HTTP header names don't depend on letter case. A later set of headers that lacks the content
// type leaves the stored one alone instead of clearing it.
TEST(DownloadHandlerTest, TakesTheContentTypeInAnyLetterCaseAndKeepsItWithoutOne)
{
    for (const char* name : {"Content-Type", "content-type", "CONTENT-TYPE", "cOnTeNt-TyPe"})
    {
        SCOPED_TRACE(name);
        CountingDownloadHandler* handler = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
        HeaderHelper first;
        first.Set("X-Other", "1", true);
        first.Set(name, "text/plain; charset=utf-8", true);
        handler->OnHeadersReceived(first);
        EXPECT_TRUE(handler->HasReceivedHeaders());
        EXPECT_STREQ("text/plain; charset=utf-8", handler->GetContentType().c_str());
        HeaderHelper without;
        without.Set("X-Other", "2", true);
        handler->OnHeadersReceived(without);
        EXPECT_STREQ("text/plain; charset=utf-8", handler->GetContentType().c_str());
        handler->Release();
    }
}

// ---- the raw upload ----

TEST(UploadHandlerRawTest, ReadsInPiecesUntilTheEnd)
{
    const char payload[] = "0123456789";
    UploadHandlerRaw* handler = CORVA_NEW(UploadHandlerRaw, kMemWebRequest)(payload, 10);
    EXPECT_EQ(10u, handler->GetRemaining());
    EXPECT_FLOAT_EQ(0.0f, handler->GetProgress());
    std::string read;
    std::vector<uint64_t> results;
    char buffer[8];
    for (int i = 0; i < 4; ++i)
    {
        const uint64_t got = handler->Read(buffer, 1, 4);
        results.push_back(got);
        read.append(buffer, got);
        if (i == 1)
        {
            EXPECT_EQ(8u, handler->GetPosition());
            EXPECT_EQ(2u, handler->GetRemaining());
            EXPECT_FLOAT_EQ(0.8f, handler->GetProgress());
        }
    }
    EXPECT_EQ((std::vector<uint64_t>{4, 4, 2, 0}), results);
    EXPECT_EQ("0123456789", read);
    EXPECT_EQ(0u, handler->GetRemaining());
    EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
    // Element size times count bounds a read.
    handler->Rewind();
    EXPECT_EQ(0u, handler->GetPosition());
    // The result counts bytes, not elements: two times three reads 6 of the 10.
    EXPECT_EQ(6u, handler->Read(buffer, 2, 3));
    // The product of size and count doesn't fit in 64 bits, yet the read is bounded by the 4 bytes
    // left, which also fit the 8-byte buffer.
    EXPECT_EQ(4u, handler->Read(buffer, 4, UINT64_MAX));
    handler->Release();
}

// Changing the caller's array after construction must not alter what is sent, so the caller may
// reuse or free its memory once the handler exists.
TEST(UploadHandlerRawTest, HoldsACopyOfThePayload)
{
    char payload[] = "abc";
    UploadHandlerRaw* handler = CORVA_NEW(UploadHandlerRaw, kMemWebRequest)(payload, 3);
    payload[0] = 'X';
    EXPECT_NE(reinterpret_cast<const uint8_t*>(payload), handler->GetData());
    char buffer[3];
    // ASSERT, because the buffer is uninitialised and mustn't be compared unless the read filled
    // it.
    ASSERT_EQ(3u, handler->Read(buffer, 1, 3));
    EXPECT_EQ("abc", std::string(buffer, 3));
    handler->Release();
}

// A null pointer with a length of 5 and a valid pointer with a length of 0 both count as no
// payload.
TEST(UploadHandlerRawTest, WithoutPayloadEveryReadSaysSo)
{
    const char payload[] = "x";
    for (const void* bytes : {static_cast<const void*>(nullptr), static_cast<const void*>(payload)})
    {
        UploadHandlerRaw* handler = CORVA_NEW(UploadHandlerRaw, kMemWebRequest)(bytes, bytes == nullptr ? 5 : 0);
        char buffer[4];
        // The largest 32-bit value, returned in 64 bits, keeps a missing payload apart from the 0
        // that marks the end of a real one. A caller has to test for it before using the result as
        // a byte count.
        EXPECT_EQ(4294967295u, handler->Read(buffer, 1, 4));
        EXPECT_EQ(0u, handler->GetRemaining());
        EXPECT_EQ(nullptr, handler->GetData());
        // Nothing to send counts as finished, so progress is 1 and not zero divided by zero.
        EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
        handler->Release();
    }
}
} // namespace
} // namespace WebTests
