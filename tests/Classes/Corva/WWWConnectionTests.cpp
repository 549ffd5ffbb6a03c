#include "Classes/Corva/WWWConnection.h"

#include "Platform/Network/CurlGlobal.h"
#include "Platform/Network/HTTPHeaderParser.h"
#include "Platform/Network/OperationQueue.h"
#include "Platform/UIKit/SystemInfo.h"
#include "tests/Classes/Corva/RecordingReceiver.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/LocalHTTPServer.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace
{
using Fields = std::vector<std::pair<std::string, std::string>>;

// Lets a server handler hold its answer until the test signals it.
typedef network::Condition Gate;

std::string TemporaryFolder()
{
    char pattern[] = "/tmp/corva-www-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "/tmp";
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class WebConnectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The proxy variables stand for the system's setting; tests use none.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        network::SetCertificateAuthorityFile("");
    }
    void TearDown() override
    {
        corvawww::JoinIdleQueueThreads();
        systeminfo::SetProcessorCountOverride(0);
        network::SetCertificateAuthorityFile("");
    }

    // One request to its end; released afterwards.
    static void Fetch(RecordingReceiver& receiver, const std::string& url, const char* method = "GET",
                      const network::HeaderDictionary* headers = nullptr, const void* body = nullptr,
                      uint64_t length = 0, bool synchronous = true, uint64_t timeout = 0)
    {
        CorvaWWWConnectionDelegate* connection = CorvaWWWCreateConnection(&receiver, method, headers, url.c_str());
        CorvaWWWStartConnection(connection, body, length, synchronous, timeout);
        if (!synchronous)
            CorvaWWWWaitUntilDone(connection);
        CorvaWWWReleaseConnection(connection);
    }

    static LocalHTTPServer::Options Answering(LocalHTTPServer::Handler handler)
    {
        LocalHTTPServer::Options options;
        options.handler = std::move(handler);
        return options;
    }
};

// ---- URLs and credentials ----

struct URLCase
{
    const char* text;
    const char* requested;
    const char* user;
    const char* password;
};

class DelegateURLTest : public WebConnectionTest, public testing::WithParamInterface<URLCase>
{
};

TEST_P(DelegateURLTest, RequestsTheURLWithoutCredentials)
{
    const URLCase& c = GetParam();
    LogCapture quiet;
    CorvaWWWConnectionDelegate* delegate = CorvaWWWConnectionDelegate::NewDelegateWithCStringURL(c.text, nullptr);
    EXPECT_EQ(c.requested, delegate->GetURL().GetAbsoluteString());
    EXPECT_EQ(c.user != nullptr, delegate->HasUser());
    EXPECT_EQ(c.password != nullptr, delegate->HasPassword());
    if (c.user != nullptr)
    {
        EXPECT_EQ(c.user, delegate->GetUser());
    }
    if (c.password != nullptr)
    {
        EXPECT_EQ(c.password, delegate->GetPassword());
    }
    EXPECT_EQ(0, delegate->GetRetryCount());
    CorvaWWWReleaseConnection(delegate);
}

INSTANTIATE_TEST_SUITE_P(Table, DelegateURLTest,
                         testing::Values(URLCase{"http://u:p@h:8080/a?q#f", "http://h:8080/a?q#f", "u", "p"},
                                         URLCase{"http://u:p@h/a", "http://h/a", "u", "p"},
                                         URLCase{"https://u:p@h/a?q", "https://h/a?q", "u", "p"},
                                         URLCase{"https://u@h/a#f", "https://h/a#f", "u", nullptr},
                                         URLCase{"http://us%40r:p%3Aw@h/", "http://h/", "us@r", "p:w"},
                                         URLCase{"http://h:8080/a?q#f", "http://h:8080/a?q#f", nullptr, nullptr}));

std::string BasicAuthorization(const std::string& user, const std::string& password)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string in = user + ":" + password;
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3)
    {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
    }
    if (i + 1 == in.size())
    {
        const unsigned v = (unsigned char)in[i] << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
    }
    else if (i + 2 == in.size())
    {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return "Basic " + out;
}

std::string Challenge()
{
    return LocalHTTPServer::Response(401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=\"corva\""}}, "no");
}

TEST_F(WebConnectionTest, FirstChallengeIsAnsweredOnceAndASecondIsCancelled)
{
    LocalHTTPServer server(Answering([](ServerExchange& exchange) { exchange.Write(Challenge()); }));
    const std::string url = "http://user:secretpw@127.0.0.1:" + std::to_string(server.Port()) + "/a?q#f";
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, url);

    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/a?q", requests[0].target);
    EXPECT_EQ(nullptr, requests[0].Header("Authorization"));
    ASSERT_NE(nullptr, requests[1].Header("Authorization"));
    EXPECT_EQ(BasicAuthorization("user", "secretpw"), *requests[1].Header("Authorization"));
    EXPECT_EQ((std::vector<std::string>{"failure -1012", "ended"}), receiver.Events());
}

TEST_F(WebConnectionTest, AnsweredChallengeResendsTheBodyAndDeliversTheAnswer)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            if (exchange.request.Header("Authorization") == nullptr)
                exchange.Write(Challenge());
            else
                exchange.Write(LocalHTTPServer::Response(200, "OK", {}, "welcome"));
        }));
    const std::string url = "http://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/";
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, url, "POST", nullptr, "hello", 5);

    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("hello", requests[0].body);
    EXPECT_EQ("hello", requests[1].body);
    EXPECT_TRUE(receiver.HasEvent("response 200 7"));
    EXPECT_EQ("welcome", receiver.Body());
    EXPECT_EQ("ended", receiver.Events().back());
}

TEST_F(WebConnectionTest, DigestChallengeIsAnsweredThroughLibcurlsOwnRound)
{
    // With a scheme other than Basic libcurl asks once more without the
    // credential and answers that challenge itself: the delegate sees one
    // challenge, the receiver only the final answer.
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            if (exchange.request.Header("Authorization") == nullptr)
                exchange.Write(LocalHTTPServer::Response(
                    401, "Unauthorized", {{"WWW-Authenticate", "Digest realm=\"corva\", nonce=\"n1\", qop=\"auth\""}},
                    "no"));
            else
                exchange.Write(LocalHTTPServer::Response(200, "OK", {}, "welcome"));
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, "http://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/", "POST", nullptr, "hello", 5);
    EXPECT_TRUE(receiver.HasEvent("response 200 7"));
    EXPECT_FALSE(receiver.HasEvent("response 401"));
    EXPECT_EQ("welcome", receiver.Body());
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(3u, requests.size());
    ASSERT_NE(nullptr, requests[2].Header("Authorization"));
    EXPECT_EQ(0u, requests[2].Header("Authorization")->rfind("Digest username=\"user\"", 0));
    EXPECT_EQ("hello", requests[2].body);
}

TEST_F(WebConnectionTest, UserWithoutPasswordCancelsTheFirstChallenge)
{
    LocalHTTPServer server(Answering([](ServerExchange& exchange) { exchange.Write(Challenge()); }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, "http://user@127.0.0.1:" + std::to_string(server.Port()) + "/");
    EXPECT_EQ(1u, server.RequestCount());
    EXPECT_EQ((std::vector<std::string>{"failure -1012", "ended"}), receiver.Events());
}

TEST_F(WebConnectionTest, UnauthorizedWithoutChallengeIsAnOrdinaryResponse)
{
    LocalHTTPServer server(Answering([](ServerExchange& exchange)
                                     { exchange.Write(LocalHTTPServer::Response(401, "Unauthorized", {}, "no")); }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, "http://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/");
    EXPECT_EQ(1u, server.RequestCount());
    EXPECT_EQ((std::vector<std::string>{"error 401 Unauthorized", "response 401 2", "ended"}), receiver.Events());
}

// ---- request bodies and headers ----

struct BodyCase
{
    const char* method;
    const char* body; // null: no body pointer
    uint64_t length;
    const char* sentMethod;
    const char* contentLength; // null: no field
};

class RequestBodyTest : public WebConnectionTest, public testing::WithParamInterface<BodyCase>
{
};

TEST_P(RequestBodyTest, SendsTheBodyWithItsLengthOrNeither)
{
    const BodyCase& c = GetParam();
    LocalHTTPServer server(Answering(nullptr));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/b"), c.method, nullptr, c.body, c.length);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(c.sentMethod, requests[0].method);
    const std::string* contentLength = requests[0].Header("Content-Length");
    if (c.contentLength == nullptr)
    {
        EXPECT_EQ(nullptr, contentLength);
        EXPECT_EQ("", requests[0].body);
    }
    else
    {
        ASSERT_NE(nullptr, contentLength);
        EXPECT_EQ(c.contentLength, *contentLength);
        EXPECT_EQ(std::string(c.body, c.length), requests[0].body);
        EXPECT_TRUE(receiver.HasEvent("sent " + std::to_string(c.length)));
    }
    EXPECT_EQ(nullptr, requests[0].Header("Expect"));
    EXPECT_EQ("ended", receiver.Events().back());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestBodyTest,
    testing::Values(BodyCase{"POST", nullptr, 5, "POST", nullptr}, BodyCase{"POST", "hello", 0, "POST", nullptr},
                    BodyCase{"GET", nullptr, 0, "GET", nullptr}, BodyCase{"POST", "hello", 5, "POST", "5"},
                    BodyCase{"PUT", "hello", 5, "PUT", "5"}, BodyCase{"DELETE", nullptr, 0, "DELETE", nullptr},
                    BodyCase{"HEAD", nullptr, 0, "HEAD", nullptr}, BodyCase{"HEAD", "hello", 5, "HEAD", nullptr}));

TEST_F(WebConnectionTest, BodyIsSentAgainWhenAKeptAliveConnectionTurnsOutDead)
{
    systeminfo::SetProcessorCountOverride(1);
    // The second request arrives on the first one's connection, which the
    // server then drops unanswered: libcurl retries on a fresh connection.
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            if (exchange.index == 1)
                exchange.Close();
            else
                exchange.Write(LocalHTTPServer::Response(200, "OK", {}, "fine"));
        }));
    LogCapture quiet;
    RecordingReceiver first;
    Fetch(first, server.URL("/one"), "POST", nullptr, "hello", 5);
    RecordingReceiver second;
    Fetch(second, server.URL("/two"), "POST", nullptr, "again", 5);

    EXPECT_EQ((std::vector<std::string>{"sent 5", "response 200 4", "ended"}), first.Events());
    EXPECT_EQ("ended", second.Events().back());
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ("again", requests[1].body);
    // libcurl retries a reused connection only when it sees the drop before
    // any reply could have started; otherwise the drop is an empty reply.
    if (requests.size() == 2)
    {
        const std::vector<std::string> events = second.Events();
        // Exactly -1 (HasEvent matches prefixes, and -1011 is the empty reply).
        EXPECT_EQ(events.end(), std::find(events.begin(), events.end(), "failure -1"))
            << "a retry that could not rewind the body: " << second.failureText;
        EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                                [](const std::string& event) { return event.rfind("failure ", 0) == 0; }))
            << events.front();
        return;
    }
    EXPECT_TRUE(second.HasEvent("response 200 4")) << second.Events().front();
    EXPECT_EQ("fine", second.Body());
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("again", requests[2].body);
    EXPECT_EQ(2, server.ConnectionCount());
}

TEST_F(WebConnectionTest, HeaderValuesAreUnfoldedAndCannotInjectLines)
{
    LocalHTTPServer server(Answering(nullptr));
    network::HeaderDictionary* headers = CreateMutableDictionary(4);
    SetDictionaryString(headers, "first\r\n  second", "X-Folded");
    SetDictionaryString(headers, "", "X-Empty");
    SetDictionaryString(headers, "v\r\nInjected: 1", "X-Crlf");
    SetDictionaryString(headers, "100-continue", "Expect");
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/h"), "POST", headers, "hello", 5);
    DestroyMutableDictionary(headers);

    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    const RecordedRequest& request = requests[0];
    ASSERT_NE(nullptr, request.Header("X-Folded"));
    EXPECT_EQ("first second", *request.Header("X-Folded"));
    ASSERT_NE(nullptr, request.Header("X-Empty"));
    EXPECT_EQ("", *request.Header("X-Empty"));
    ASSERT_NE(nullptr, request.Header("X-Crlf"));
    EXPECT_EQ("vInjected: 1", *request.Header("X-Crlf"));
    EXPECT_EQ(nullptr, request.Header("Injected"));
    EXPECT_EQ(nullptr, request.Header("Expect"));
    EXPECT_EQ("hello", request.body);
}

// ---- responses ----

TEST_F(WebConnectionTest, HeaderTextListsTheStatusAndFieldsInArrivalOrder)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange) {
            exchange.Write("HTTP/1.1 200 Fine\r\nX-One: a\r\nX-Two: b\r\nx-one: c\r\nContent-Length: 5\r\n\r\nhello");
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/"));
    EXPECT_EQ("Status: HTTP/1.1 200 OK\nX-One: a, c\nX-Two: b\nContent-Length: 5\n", receiver.Headers());
    EXPECT_EQ((std::vector<std::string>{"response 200 5", "ended"}), receiver.Events());
    EXPECT_EQ("hello", receiver.Body());
    EXPECT_EQ(5u, receiver.lastExpectedLength);
}

TEST_F(WebConnectionTest, InterimResponsesAreNotDelivered)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            exchange.Write("HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                           "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/"));
    EXPECT_EQ("Status: HTTP/1.1 200 OK\nContent-Length: 2\n", receiver.Headers());
    EXPECT_EQ((std::vector<std::string>{"response 200 2", "ended"}), receiver.Events());
}

// A head of as many distinct lines as given, each a three-character name.
std::string HeadOfLines(int lines)
{
    static const char kCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < lines; ++i)
    {
        head += {kCharacters[i / 1296 % 36], kCharacters[i / 36 % 36], kCharacters[i % 36]};
        head += ":1\r\n";
    }
    return head + "\r\n";
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

struct LineCountCase
{
    int lines;
    bool read;
};

void PrintTo(const LineCountCase& c, std::ostream* out)
{
    *out << c.lines << " lines";
}

class HeadLineCountTest : public WebConnectionTest, public testing::WithParamInterface<LineCountCase>
{
};

// No real server sends a thousand header lines; beyond them the head fails
// as a malformed one does, with one warning.
TEST_P(HeadLineCountTest, AThousandLinesAreReadAndMoreRefused)
{
    const std::string head = HeadOfLines(GetParam().lines);
    // No length: the body ends with the connection.
    LocalHTTPServer server(Answering(
        [&](ServerExchange& exchange)
        {
            exchange.Write(head);
            exchange.Close();
        }));
    RecordingReceiver receiver;
    LogCapture log;
    Fetch(receiver, server.URL("/"));
    if (GetParam().read)
    {
        EXPECT_EQ((std::vector<std::string>{"response 200 0", "ended"}), receiver.Events());
        const std::string text = receiver.Headers();
        EXPECT_EQ(CountOf(text, ": 1\n"), static_cast<size_t>(GetParam().lines));
        const std::string first = "Status: HTTP/1.1 200 OK\n000: 1\n001: 1\n";
        EXPECT_EQ(text.compare(0, first.size(), first), 0) << text.substr(0, first.size());
        EXPECT_EQ(CountOf(log.Text(), "header lines"), 0u);
    }
    else
    {
        EXPECT_EQ((std::vector<std::string>{"failure -1011", "ended"}), receiver.Events());
        EXPECT_EQ("The server's response head could not be read.", receiver.failureText);
        EXPECT_EQ(CountOf(log.Text(), "A response head of more than 1000 header lines was refused."), 1u) << log.Text();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HeadLineCountTest,
                         testing::Values(LineCountCase{1000, true}, LineCountCase{1001, false},
                                         LineCountCase{5000, false}));

double ProcessCPUSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Within the head's size limit a server fits 34,000 short lines; read one by
// one against all before them they kept a core busy for seconds.
TEST_F(WebConnectionTest, AHeadOfThirtyFourThousandLinesIsRefusedQuickly)
{
    const std::string head = HeadOfLines(34000);
    ASSERT_LT(head.size(), network::HTTPHeaderParser::kMaximumHeadSize);
    LocalHTTPServer server(Answering([&](ServerExchange& exchange) { exchange.Write(head); }));
    RecordingReceiver receiver;
    LogCapture log;
    const double before = ProcessCPUSeconds();
    Fetch(receiver, server.URL("/"));
    const double used = ProcessCPUSeconds() - before;
    EXPECT_EQ((std::vector<std::string>{"failure -1011", "ended"}), receiver.Events());
    EXPECT_EQ(CountOf(log.Text(), "A response head of more than 1000 header lines was refused."), 1u) << log.Text();
    EXPECT_LT(used, 0.2);
}

struct StatusCase
{
    const char* answer;
    std::vector<std::string> events;
    const char* headers;
};

class ResponseStatusTest : public WebConnectionTest, public testing::WithParamInterface<StatusCase>
{
};

TEST_P(ResponseStatusTest, ReportsStatusLengthAndErrorStatus)
{
    const StatusCase& c = GetParam();
    LocalHTTPServer server(Answering(
        [&](ServerExchange& exchange)
        {
            exchange.Write(c.answer);
            exchange.Close();
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/"));
    EXPECT_EQ(c.events, receiver.Events());
    if (c.headers != nullptr)
    {
        EXPECT_EQ(c.headers, receiver.Headers());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResponseStatusTest,
    testing::Values(
        StatusCase{"HTTP/1.1 304 Not Modified\r\nContent-Length: 7\r\n\r\n", {"response 304 0", "ended"}, nullptr},
        StatusCase{"HTTP/1.1 404 Nope\r\nContent-Length: 4\r\n\r\ngone",
                   {"error 404 Not Found", "response 404 4", "ended"},
                   "Status: HTTP/1.1 404 Not Found\nContent-Length: 4\n"},
        StatusCase{"HTTP/1.1 599 Odd\r\nContent-Length: 0\r\n\r\n",
                   {"error 599 Server Error", "response 599 0", "ended"},
                   "Status: HTTP/1.1 599 Server Error\nContent-Length: 0\n"},
        // libcurl refuses a negative length before the head is complete.
        StatusCase{"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", {"failure -1011", "ended"}, nullptr},
        StatusCase{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nabc",
                   {"response 200 2147483647", "ended"},
                   nullptr},
        StatusCase{"HTTP/1.1 302 Found\r\nLocation: http://[bad\r\nContent-Length: 0\r\n\r\n",
                   {"response 302 0", "ended"},
                   nullptr},
        StatusCase{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort",
                   {"response 200 100", "failure -1005", "ended"},
                   nullptr}));

// Bodies around and past the sizes of the connection's reads, sent in odd
// pieces: every byte arrives once, in order.
class BodyLengthTest : public WebConnectionTest, public testing::WithParamInterface<size_t>
{
};

TEST_P(BodyLengthTest, ArrivesWholeAndInOrder)
{
    std::string expected(GetParam(), '\0');
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
    LocalHTTPServer server(Answering(
        [&](ServerExchange& exchange)
        {
            if (!exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n\r\n"))
                return;
            constexpr size_t kPiece = 10007;
            for (size_t at = 0; at < expected.size(); at += kPiece)
                if (!exchange.Write(expected.substr(at, kPiece)))
                    return;
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/"));
    EXPECT_EQ((std::vector<std::string>{"response 200 " + std::to_string(expected.size()), "ended"}),
              receiver.Events());
    EXPECT_TRUE(receiver.Body() == expected) << "received " << receiver.Body().size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Table, BodyLengthTest,
                         testing::Values(size_t(1), size_t(16383), size_t(16385), size_t(262143), size_t(262144),
                                         size_t(262145), size_t(3 * 262144 + 17)));

TEST_F(WebConnectionTest, ExpectedLengthBeyond32BitsSaturates)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\nabc");
            exchange.Close();
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/"));
    EXPECT_TRUE(receiver.HasEvent("response 200 2147483647"));
    EXPECT_EQ("abc", receiver.Body());
    EXPECT_EQ(std::numeric_limits<uint32_t>::max(), receiver.lastExpectedLength);
}

struct BrokenCase
{
    const char* name;
    std::function<void(ServerExchange&)> answer;
};

class BrokenServerTest : public WebConnectionTest, public testing::WithParamInterface<BrokenCase>
{
};

TEST_P(BrokenServerTest, EndsInAFailureCode)
{
    LocalHTTPServer server(Answering(GetParam().answer));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/"));
    const std::vector<std::string> events = receiver.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ("ended", events.back());
    EXPECT_EQ(0u, events[events.size() - 2].rfind("failure -", 0)) << events[events.size() - 2];
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenServerTest,
                         testing::Values(BrokenCase{"Garbage",
                                                    [](ServerExchange& e)
                                                    {
                                                        e.Write("garbage that is no status line\r\n\r\n");
                                                        e.Close();
                                                    }},
                                         BrokenCase{"Reset", [](ServerExchange& e) { e.Reset(); }},
                                         BrokenCase{"ResetMidBody",
                                                    [](ServerExchange& e)
                                                    {
                                                        e.Write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
                                                        e.Reset();
                                                    }},
                                         BrokenCase{"OversizedHeaderLine",
                                                    [](ServerExchange& e)
                                                    {
                                                        e.Write("HTTP/1.1 200 OK\r\nX-Big: " +
                                                                std::string(400 * 1024, 'a') +
                                                                "\r\nContent-Length: 0\r\n\r\n");
                                                        e.Close();
                                                    }},
                                         BrokenCase{"NothingAtAll", [](ServerExchange& e) { e.Close(); }}),
                         [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

struct BadURLCase
{
    const char* url;
    const char* failure;
};

class BadURLTest : public WebConnectionTest, public testing::WithParamInterface<BadURLCase>
{
};

TEST_P(BadURLTest, FailsThenEnds)
{
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, GetParam().url);
    EXPECT_EQ((std::vector<std::string>{GetParam().failure, "ended"}), receiver.Events());
}

INSTANTIATE_TEST_SUITE_P(Table, BadURLTest,
                         testing::Values(BadURLCase{"", "failure -1000"}, BadURLCase{"not a url", "failure -1000"},
                                         BadURLCase{"127.0.0.1/a", "failure -1000"},
                                         BadURLCase{"http://[::1/a", "failure -1000"},
                                         BadURLCase{"ftp://127.0.0.1/a", "failure -1002"},
                                         BadURLCase{"gopher://127.0.0.1/a", "failure -1002"}));

class BadMethodTest : public WebConnectionTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(BadMethodTest, FailsWithoutReachingTheServer)
{
    LocalHTTPServer server(Answering(nullptr));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/"), GetParam());
    EXPECT_EQ((std::vector<std::string>{"failure -1000", "ended"}), receiver.Events());
    EXPECT_EQ(0, server.ConnectionCount());
}

INSTANTIATE_TEST_SUITE_P(Table, BadMethodTest,
                         testing::Values("", "GET /other HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", "TWO WORDS",
                                         "BAD\nMETHOD"));

// ---- redirects ----

TEST_F(WebConnectionTest, ManualRedirectReportsTheAbsoluteLocationAndStops)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            if (exchange.request.target == "/start")
                exchange.Write(LocalHTTPServer::Response(302, "Found", {{"Location", "/next"}}, "moved"));
            else
                exchange.Write(LocalHTTPServer::Response(200, "OK", {}, "next"));
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    CorvaWWWConnectionDelegate* connection =
        CorvaWWWCreateConnection(&receiver, "GET", nullptr, server.URL("/start").c_str());
    CorvaWWWStartConnection(connection, nullptr, 0, true, 0);
    EXPECT_TRUE(connection->IsDone());
    CorvaWWWReleaseConnection(connection);

    EXPECT_EQ((std::vector<std::string>{"response 302 0"}), receiver.Events());
    EXPECT_NE(std::string::npos, receiver.Headers().find("Location: " + server.URL("/next") + "\n"))
        << receiver.Headers();
    EXPECT_EQ(0u, receiver.Headers().find("Status: HTTP/1.1 302 Found\n"));
    EXPECT_EQ(1u, server.RequestCount());
}

TEST_F(WebConnectionTest, RedirectIsFollowedWithoutTheSynchronousFlag)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            if (exchange.request.target == "/start")
                exchange.Write(LocalHTTPServer::Response(303, "See Other", {{"Location", "next"}}, ""));
            else
                exchange.Write(LocalHTTPServer::Response(200, "OK", {}, "next"));
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/start"), "POST", nullptr, "hello", 5, false);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/next", requests[1].target);
    EXPECT_EQ("GET", requests[1].method);
    EXPECT_EQ("", requests[1].body);
    EXPECT_TRUE(receiver.HasEvent("response 200 4"));
    EXPECT_EQ("next", receiver.Body());
    EXPECT_EQ("ended", receiver.Events().back());
}

TEST_F(WebConnectionTest, EndlessRedirectsFailWithTooManyRedirects)
{
    LocalHTTPServer::Options options = Answering(
        [](ServerExchange& exchange) {
            exchange.Write(LocalHTTPServer::Response(307, "Temporary Redirect", {{"Location", "/again"}}, ""));
        });
    options.maximumRequests = 100;
    LocalHTTPServer server(options);
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/"), "GET", nullptr, nullptr, 0, false);
    EXPECT_EQ((std::vector<std::string>{"failure -1007", "ended"}), receiver.Events());
    EXPECT_EQ(static_cast<size_t>(network::URLConnection::kMaximumRedirects + 1), server.RequestCount());
}

// ---- file URLs ----

TEST_F(WebConnectionTest, FileURLRunsOnTheFileQueueWithoutHeaderText)
{
    const std::string folder = TemporaryFolder();
    const std::string path = folder + "/data.bin";
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    WriteFile(path, bytes);
    RecordingReceiver receiver;
    Fetch(receiver, "file://" + path);
    EXPECT_EQ((std::vector<std::string>{"response 200 0", "ended"}), receiver.Events());
    EXPECT_EQ("null", receiver.Headers());
    EXPECT_TRUE(receiver.Body() == bytes);
    EXPECT_EQ((std::set<std::string>{"FileOperation"}), receiver.ThreadNames());
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

TEST_F(WebConnectionTest, MissingFileFailsThenEnds)
{
    RecordingReceiver receiver;
    Fetch(receiver, "file:///nonexistent-corva-folder/missing.bin");
    EXPECT_EQ((std::vector<std::string>{"failure -1100", "ended"}), receiver.Events());
}

TEST_F(WebConnectionTest, FileURLOfAFolderOrAFIFOFailsUnreadable)
{
    const std::string folder = TemporaryFolder();
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string& path : {folder, fifo})
    {
        RecordingReceiver receiver;
        Fetch(receiver, "file://" + path);
        EXPECT_EQ((std::vector<std::string>{"failure -1102", "ended"}), receiver.Events()) << path;
    }
    std::remove(fifo.c_str());
    rmdir(folder.c_str());
}

// ---- the transport-security message ----

struct SchemeCase
{
    const char* url;
    size_t messages;
};

class InsecureSchemeTest : public WebConnectionTest, public testing::WithParamInterface<SchemeCase>
{
};

TEST_P(InsecureSchemeTest, LogsOncePerDelegateForHTTP)
{
    LogCapture capture;
    CorvaWWWConnectionDelegate* delegate =
        CorvaWWWConnectionDelegate::NewDelegateWithCStringURL(GetParam().url, nullptr);
    CorvaWWWReleaseConnection(delegate);
    size_t found = 0;
    for (const LogCapture::Line& line : capture.lines)
        if (line.text.find("You are using download over http. Currently Corva adds NSAllowsArbitraryLoads") !=
            std::string::npos)
            ++found;
    EXPECT_EQ(GetParam().messages, found);
}

INSTANTIATE_TEST_SUITE_P(Table, InsecureSchemeTest,
                         testing::Values(SchemeCase{"http://h/a", 1}, SchemeCase{"HTTP://h/a", 1},
                                         SchemeCase{"hTtP://u:p@h/a", 1}, SchemeCase{"https://h/a", 0},
                                         SchemeCase{"HTTPS://h/a", 0}, SchemeCase{"file:///tmp/a", 0}));

// ---- queues ----

TEST_F(WebConnectionTest, WebQueueRunsFiveConnectionsPerProcessorAtOnce)
{
    systeminfo::SetProcessorCountOverride(1);
    Gate gate;
    LocalHTTPServer server(Answering(
        [&](ServerExchange& exchange)
        {
            gate.WaitFor(10.0);
            exchange.Write(LocalHTTPServer::Response(200, "OK", {}, "x"));
        }));
    LogCapture quiet;
    std::vector<RecordingReceiver> receivers(6);
    std::vector<CorvaWWWConnectionDelegate*> connections;
    for (RecordingReceiver& receiver : receivers)
    {
        connections.push_back(CorvaWWWCreateConnection(&receiver, "GET", nullptr, server.URL("/").c_str()));
        CorvaWWWStartConnection(connections.back(), nullptr, 0, false, 0);
    }
    EXPECT_TRUE(server.WaitForRequests(5, 10.0));
    // The sixth waits for a free operation slot.
    EXPECT_FALSE(server.WaitForRequests(6, 0.3));
    gate.Signal();
    for (CorvaWWWConnectionDelegate* connection : connections)
    {
        CorvaWWWWaitUntilDone(connection);
        CorvaWWWReleaseConnection(connection);
    }
    EXPECT_EQ(6u, server.RequestCount());
    for (RecordingReceiver& receiver : receivers)
    {
        EXPECT_EQ("ended", receiver.Events().back());
        EXPECT_EQ((std::set<std::string>{"WebOperation"}), receiver.ThreadNames());
    }
}

TEST_F(WebConnectionTest, SequentialRequestsKeepTheirConnectionsAlive)
{
    systeminfo::SetProcessorCountOverride(1);
    LocalHTTPServer server(Answering(nullptr));
    LogCapture quiet;
    for (int i = 0; i < 20; ++i)
    {
        RecordingReceiver receiver;
        Fetch(receiver, server.URL("/"));
        ASSERT_EQ("ended", receiver.Events().back());
    }
    // At most one connection per queue thread.
    EXPECT_LE(server.ConnectionCount(), 5);
}

TEST_F(WebConnectionTest, FileQueueRunsOneConnectionPerProcessor)
{
    systeminfo::SetProcessorCountOverride(1);
    const std::string folder = TemporaryFolder();
    const std::string path = folder + "/f.txt";
    WriteFile(path, "file bytes");
    Gate gate;
    RecordingReceiver first;
    RecordingReceiver second;
    first.onResponse = [&] { gate.WaitFor(10.0); };
    CorvaWWWConnectionDelegate* a = CorvaWWWCreateConnection(&first, "GET", nullptr, ("file://" + path).c_str());
    CorvaWWWConnectionDelegate* b = CorvaWWWCreateConnection(&second, "GET", nullptr, ("file://" + path).c_str());
    CorvaWWWStartConnection(a, nullptr, 0, false, 0);
    CorvaWWWStartConnection(b, nullptr, 0, false, 0);
    EXPECT_FALSE(second.WaitEnded(0.3));
    EXPECT_EQ(0, second.CallCount());
    gate.Signal();
    CorvaWWWWaitUntilDone(a);
    CorvaWWWWaitUntilDone(b);
    CorvaWWWReleaseConnection(a);
    CorvaWWWReleaseConnection(b);
    EXPECT_EQ("file bytes", second.Body());
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

// ---- waiting and cancelling ----

TEST_F(WebConnectionTest, WaitAfterDoneReturnsAtOnce)
{
    LocalHTTPServer server(Answering(nullptr));
    RecordingReceiver receiver;
    LogCapture quiet;
    CorvaWWWConnectionDelegate* connection =
        CorvaWWWCreateConnection(&receiver, "GET", nullptr, server.URL("/").c_str());
    CorvaWWWStartConnection(connection, nullptr, 0, true, 0);
    CorvaWWWWaitUntilDone(connection);
    CorvaWWWWaitUntilDone(connection);
    CorvaWWWReleaseConnection(connection);
    EXPECT_EQ("ended", receiver.Events().back());
}

TEST_F(WebConnectionTest, CancelMidBodyStopsCallbacksAndReleasesTheWaiter)
{
    Gate bodyStarted;
    Gate rest;
    LocalHTTPServer server(Answering(
        [&](ServerExchange& exchange)
        {
            exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + std::string(1000, 'a'));
            rest.WaitFor(10.0);
            exchange.Write(std::string(1999000, 'b'));
        }));
    auto receiver = std::make_unique<RecordingReceiver>();
    receiver->onData = [&] { bodyStarted.Signal(); };
    LogCapture quiet;
    CorvaWWWConnectionDelegate* connection =
        CorvaWWWCreateConnection(receiver.get(), "GET", nullptr, server.URL("/").c_str());
    CorvaWWWStartConnection(connection, nullptr, 0, false, 0);
    std::atomic<bool> released{false};
    std::thread waiter(
        [&]
        {
            CorvaWWWWaitUntilDone(connection);
            released = true;
        });
    ASSERT_TRUE(bodyStarted.WaitFor(10.0));
    CorvaWWWCancelConnection(connection);
    const int calls = receiver->CallCount();
    waiter.join();
    EXPECT_TRUE(released);
    CorvaWWWReleaseConnection(connection);
    rest.Signal();
    server.Stop();
    EXPECT_EQ(calls, receiver->CallCount());
    EXPECT_FALSE(receiver->HasEvent("ended"));
    // Nothing reaches the receiver after the release: freeing it is safe.
    receiver.reset();
}

TEST_F(WebConnectionTest, CancelRacingTheStartLeavesNoCallbackAfterIt)
{
    // As an abort from the main thread meets the job thread's start.
    systeminfo::SetProcessorCountOverride(1);
    const std::string folder = TemporaryFolder();
    const std::string path = folder + "/race.txt";
    WriteFile(path, "bytes");
    const std::string url = "file://" + path;
    network::OperationQueue& queue = corvawww::GetFileQueue();
    for (int i = 0; i < 100; ++i)
    {
        RecordingReceiver receiver;
        CorvaWWWConnectionDelegate* connection = CorvaWWWCreateConnection(&receiver, "GET", nullptr, url.c_str());
        std::atomic<bool> go{false};
        std::thread starter(
            [&]
            {
                while (!go.load())
                {
                }
                CorvaWWWStartConnection(connection, nullptr, 0, true, 0);
            });
        go = true;
        CorvaWWWCancelConnection(connection);
        const int calls = receiver.CallCount();
        starter.join();
        ASSERT_TRUE(SpinUntil([&] { return queue.GetIdleThreadCount() == queue.GetThreadCount(); }));
        CorvaWWWReleaseConnection(connection);
        ASSERT_EQ(calls, receiver.CallCount()) << "iteration " << i;
    }
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

TEST_F(WebConnectionTest, CancelAndReleaseWakeEveryWaiter)
{
    for (const bool release : {false, true})
    {
        Gate hold;
        LocalHTTPServer server(Answering(
            [&](ServerExchange& exchange)
            {
                hold.WaitFor(10.0);
                exchange.Write(LocalHTTPServer::Response(200, "OK", {}, ""));
            }));
        RecordingReceiver receiver;
        LogCapture quiet;
        CorvaWWWConnectionDelegate* connection =
            CorvaWWWCreateConnection(&receiver, "GET", nullptr, server.URL("/").c_str());
        CorvaWWWStartConnection(connection, nullptr, 0, false, 0);
        ASSERT_TRUE(server.WaitForRequests(1, 10.0));
        connection->Retain();
        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back(
                [&]
                {
                    CorvaWWWWaitUntilDone(connection);
                    ++woken;
                });
        if (release)
            CorvaWWWReleaseConnection(connection);
        else
            CorvaWWWCancelConnection(connection);
        for (std::thread& waiter : waiters)
            waiter.join();
        EXPECT_EQ(3, woken.load());
        if (!release)
            CorvaWWWReleaseConnection(connection);
        connection->Release();
        hold.Signal();
        EXPECT_TRUE(receiver.Events().empty()) << "release " << release;
    }
}

TEST_F(WebConnectionTest, CancelFromInsideACallbackDoesNotWaitForItself)
{
    LocalHTTPServer server(
        Answering([](ServerExchange& exchange)
                  { exchange.Write(LocalHTTPServer::Response(200, "OK", {}, std::string(100000, 'x'))); }));
    RecordingReceiver receiver;
    CorvaWWWConnectionDelegate* connection = nullptr;
    // As the transport's own time-out does from its data callback.
    receiver.onData = [&] { CorvaWWWCancelConnection(connection); };
    LogCapture quiet;
    connection = CorvaWWWCreateConnection(&receiver, "GET", nullptr, server.URL("/").c_str());
    CorvaWWWStartConnection(connection, nullptr, 0, true, 0);
    CorvaWWWReleaseConnection(connection);
    EXPECT_EQ(1, receiver.dataCalls);
    EXPECT_FALSE(receiver.HasEvent("ended"));
}

// ---- time-outs ----

// Servers that go silent. The time-out counts from the last bytes received,
// head or body, or from the start when none came.
struct SilenceCase
{
    const char* name;
    const char* sent; // before the silence; null for nothing at all
    std::vector<std::string> events;
    const char* body;
    uint64_t interval = 2;
};

void PrintTo(const SilenceCase& c, std::ostream* out)
{
    *out << c.name;
}

class SilenceTest : public WebConnectionTest, public testing::WithParamInterface<SilenceCase>
{
};

TEST_P(SilenceTest, TimesOutOneIntervalAfterTheLastBytes)
{
    const SilenceCase& c = GetParam();
    Gate end;
    LocalHTTPServer server(Answering(
        [&](ServerExchange& exchange)
        {
            if (c.sent == nullptr || exchange.Write(c.sent))
                end.WaitFor(20.0);
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    const auto start = std::chrono::steady_clock::now();
    Fetch(receiver, server.URL("/"), "GET", nullptr, nullptr, 0, true, c.interval);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    end.Signal();
    EXPECT_EQ(c.events, receiver.Events());
    EXPECT_EQ("The connection timed out.", receiver.failureText);
    EXPECT_EQ(c.body, receiver.Body());
    EXPECT_GE(elapsed, static_cast<double>(c.interval));
    EXPECT_LT(elapsed, static_cast<double>(c.interval) + 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SilenceTest,
    testing::Values(SilenceCase{"FromTheStart", nullptr, {"failure -1001", "ended"}, ""},
                    SilenceCase{"FromTheStartForOneSecond", nullptr, {"failure -1001", "ended"}, "", 1},
                    SilenceCase{
                        "InsideTheHead", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n", {"failure -1001", "ended"}, ""},
                    SilenceCase{"AfterTheHead",
                                "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
                                {"response 200 100", "failure -1001", "ended"},
                                ""},
                    SilenceCase{"AfterTheHeadAndTenBytes",
                                "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789",
                                {"response 200 100", "failure -1001", "ended"},
                                "0123456789"}),
    [](const testing::TestParamInfo<SilenceCase>& info) { return info.param.name; });

TEST_F(WebConnectionTest, ABodyThatKeepsComingEverySecondNeverTimesOut)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            if (!exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nx"))
                return;
            for (int i = 0; i < 6; ++i)
            {
                std::this_thread::sleep_for(std::chrono::seconds(1)); // the slow server under test
                if (!exchange.Write("x"))
                    return;
            }
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    const auto start = std::chrono::steady_clock::now();
    Fetch(receiver, server.URL("/"), "GET", nullptr, nullptr, 0, true, 2);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ((std::vector<std::string>{"response 200 7", "ended"}), receiver.Events());
    EXPECT_EQ("xxxxxxx", receiver.Body());
    EXPECT_GE(elapsed, 6.0);
}

class NoTimeoutTest : public WebConnectionTest, public testing::WithParamInterface<uint64_t>
{
};

TEST_P(NoTimeoutTest, NeverExpires)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the slow server under test
            exchange.Write(LocalHTTPServer::Response(200, "OK", {}, "late"));
        }));
    RecordingReceiver receiver;
    LogCapture quiet;
    Fetch(receiver, server.URL("/"), "GET", nullptr, nullptr, 0, true, GetParam());
    EXPECT_EQ((std::vector<std::string>{"response 200 4", "ended"}), receiver.Events());
}

INSTANTIATE_TEST_SUITE_P(Table, NoTimeoutTest, testing::Values(std::numeric_limits<uint64_t>::max(), uint64_t(0)));

// ---- TLS ----

class SecureConnectionTest : public WebConnectionTest
{
protected:
    void SetUp() override
    {
        WebConnectionTest::SetUp();
        m_Folder = TemporaryFolder();
    }
    void TearDown() override
    {
        for (const std::string& file : m_Files)
            std::remove(file.c_str());
        rmdir(m_Folder.c_str());
        WebConnectionTest::TearDown();
    }
    void Trust(const TestCertificate& certificate)
    {
        const std::string path = m_Folder + "/ca" + std::to_string(m_Files.size()) + ".pem";
        WriteFile(path, certificate.certificatePEM);
        m_Files.push_back(path);
        network::SetCertificateAuthorityFile(path);
    }
    std::vector<std::string> m_Files;
    std::string m_Folder;
};

TEST_F(SecureConnectionTest, TrustedCertificateForTheAddressSucceeds)
{
    const TestCertificate certificate = TestCertificate::Make("IP:127.0.0.1");
    ASSERT_FALSE(certificate.certificatePEM.empty());
    Trust(certificate);
    LocalHTTPServer::Options options = Answering(nullptr);
    options.certificate = &certificate;
    LocalHTTPServer server(options);
    RecordingReceiver receiver;
    LogCapture capture;
    Fetch(receiver, server.URL("/secure"));
    EXPECT_EQ((std::vector<std::string>{"response 200 0", "ended"}), receiver.Events());
    EXPECT_EQ(0u, capture.lines.size());
}

struct TrustCase
{
    const char* name;
    bool wrongName;
    bool selfSignedDelegate;
};

class UntrustedServerTest : public SecureConnectionTest, public testing::WithParamInterface<TrustCase>
{
};

TEST_P(UntrustedServerTest, FailsVerification)
{
    const TrustCase& c = GetParam();
    const TestCertificate served = TestCertificate::Make(c.wrongName ? "DNS:other.example" : "IP:127.0.0.1");
    const TestCertificate other = TestCertificate::Make("IP:127.0.0.1");
    Trust(c.wrongName ? served : other);
    LocalHTTPServer::Options options = Answering(nullptr);
    options.certificate = &served;
    LocalHTTPServer server(options);

    shell::ShellClass selfSignedUnderBaseName = *CorvaWWWConnectionSelfSignedCertDelegate::Class();
    selfSignedUnderBaseName.name = "CorvaWWWConnectionDelegate";
    if (c.selfSignedDelegate)
        shell::RegisterShellClass(&selfSignedUnderBaseName);
    RecordingReceiver receiver;
    Fetch(receiver, server.URL("/secure"));
    if (c.selfSignedDelegate)
        shell::RegisterShellClass(CorvaWWWConnectionDelegate::Class());
    EXPECT_EQ((std::vector<std::string>{"failure -1202", "ended"}), receiver.Events());
    EXPECT_EQ(0u, server.RequestCount());
}

INSTANTIATE_TEST_SUITE_P(Table, UntrustedServerTest,
                         testing::Values(TrustCase{"WrongName", true, false}, TrustCase{"Untrusted", false, false},
                                         TrustCase{"WrongNameSelfSigned", true, true},
                                         TrustCase{"UntrustedSelfSigned", false, true}),
                         [](const testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

TEST_F(SecureConnectionTest, SelfSignedDelegateAcceptsAVerifiedServer)
{
    const TestCertificate certificate = TestCertificate::Make("IP:127.0.0.1");
    Trust(certificate);
    LocalHTTPServer::Options options = Answering(nullptr);
    options.certificate = &certificate;
    LocalHTTPServer server(options);
    shell::ShellClass selfSignedUnderBaseName = *CorvaWWWConnectionSelfSignedCertDelegate::Class();
    selfSignedUnderBaseName.name = "CorvaWWWConnectionDelegate";
    shell::RegisterShellClass(&selfSignedUnderBaseName);
    RecordingReceiver receiver;
    Fetch(receiver, server.URL("/secure"));
    shell::RegisterShellClass(CorvaWWWConnectionDelegate::Class());
    EXPECT_EQ((std::vector<std::string>{"response 200 0", "ended"}), receiver.Events());
}

// ---- class lookups ----

const char* const kNoProtocols[] = {nullptr};

TEST(WWWConnectionClassDeathTest, DelegateClassThatIsNoSubclassAsserts)
{
    static const shell::ShellClass stranger = {"CorvaWWWConnectionDelegate", nullptr, nullptr,
                                               CorvaWWWConnectionDelegate::Class()->methods};
    EXPECT_DEATH(
        {
            shell::RegisterShellClass(&stranger);
            CorvaWWWConnectionDelegate::NewDelegateWithCStringURL("https://h/", nullptr);
        },
        "Classes/Corva/WWWConnection:91\n.*You MUST subclass CorvaWWWConnectionDelegate");
}

TEST(WWWConnectionClassDeathTest, ProviderWithoutTheProtocolAsserts)
{
    static const shell::ShellClass stranger = {"CorvaWWWRequestDefaultProvider", nullptr, kNoProtocols,
                                               CorvaWWWRequestDefaultProvider::Class()->methods};
    EXPECT_DEATH(
        {
            shell::RegisterShellClass(&stranger);
            CorvaWWWCreateConnection(nullptr, "GET", nullptr, "https://h/");
        },
        "Classes/Corva/WWWConnection:104\n.*You MUST implement CorvaWWWRequestProvider protocol");
}

// ---- secrets in the log ----

TEST_F(WebConnectionTest, NoCredentialOrCookieReachesTheLog)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            if (exchange.request.target == "/ok" && exchange.request.Header("Authorization") != nullptr)
                exchange.Write(LocalHTTPServer::Response(200, "OK", {{"Set-Cookie", "session=cookievalue"}}, "ok"));
            else
                exchange.Write(Challenge());
        }));
    network::HeaderDictionary* headers = CreateMutableDictionary(2);
    SetDictionaryString(headers, "Bearer tokenvalue", "Authorization");
    SetDictionaryString(headers, "session=cookievalue", "Cookie");
    LogCapture capture;
    const std::string base = "http://user:secretpw@127.0.0.1:" + std::to_string(server.Port());
    RecordingReceiver success;
    Fetch(success, base + "/ok", "GET", headers);
    RecordingReceiver failure;
    Fetch(failure, base + "/fails", "GET", headers);
    RecordingReceiver unreachable;
    Fetch(unreachable, "http://user:secretpw@127.0.0.1:1/x", "GET", headers);
    DestroyMutableDictionary(headers);

    EXPECT_EQ("ended", failure.Events().back());
    EXPECT_EQ(std::string::npos, unreachable.failureText.find("secretpw"));
    const std::string log = capture.Text();
    for (const char* secret : {"secretpw", "tokenvalue", "cookievalue", "user:"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
}
} // namespace
