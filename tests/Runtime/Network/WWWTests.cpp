/*
 * Runs the WWW class against a local HTTP server and a file on disk, checking the requests it
 * sends, the bytes and error texts it returns, and how it behaves while a download is unfinished.
 * A test usually hands its download to Keep and pumps through Wait until it is done; the fixture
 * then disposes it and collects garbage until the number of live requests is back where it began.
 * Null and empty results mean different things here, so two helpers turn managed values into
 * optionals. URL escaping is tested apart, without a server.
 */
#include "Managed/CorvaEngine/Networking/WWW.h"
#include "Managed/CorvaEngine/Networking/WebRequestShells.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassLibrary/Encoding.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Network/CorvaWebRequestManager.h"

#include <optional>
#include <string>

namespace WebTests
{
namespace
{
using CorvaEngine::WWW;

// Keeps a null array apart from an empty one: null gives nullopt, a zero-length array gives "".
// The tests need this to tell a network error from a download that has no bytes so far. The length
// is passed along, so zero bytes inside the data survive.
std::optional<std::string> BytesOf(Nakri::Array<uint8_t>* bytes)
{
    if (bytes == nullptr)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes->GetData()), size_t(bytes->GetLength()));
}

std::optional<std::string> Optional(System::String* text)
{
    if (text == nullptr)
        return std::nullopt;
    return System::String::ToUtf8(text);
}

class WWWTest : public WebRequestTest
{
protected:
    void TearDown() override
    {
        for (WWW* www : m_Kept)
            www->Dispose();
        m_Kept.clear();
        // A download lets go of the operation its Send gave; the request is
        // freed once the collector finalises that operation's wrapper.
        const size_t before = m_LiveRequestsBefore;
        EXPECT_TRUE(PumpUntil(
            [before]
            {
                // Collected again on each pass, because the finaliser may run some time after the
                // collection that found the wrapper.
                GC_gcollect();
                return GetWebRequestManager()->GetLiveRequestCount() == before;
            },
            20.0));
        WebRequestTest::TearDown();
    }
    WWW* Keep(WWW* www)
    {
        m_Kept.push_back(www);
        return www;
    }
    void Wait(WWW* www)
    {
        // ASSERT leaves only this function, so after a timeout the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(PumpUntil([&] { return www->get_isDone(); }));
    }

    std::vector<WWW*> m_Kept;
};

TEST_F(WWWTest, GetsPostsAndSendsHeadersInDictionaryOrder)
{
    LocalHTTPServer server(Routed({{"/r", [](const RecordedRequest&) { return Answer(200, "answer"); }}}));

    WWW* get = Keep(WWW::New(Text(server.URL("/r"))));
    Wait(get);
    EXPECT_EQ("answer", BytesOf(get->get_bytes()));
    EXPECT_EQ(std::nullopt, Optional(get->get_error()));
    EXPECT_EQ(server.URL("/r"), System::String::ToUtf8(get->get_url()));

    WWW* post = Keep(WWW::New(Text(server.URL("/r")), Bytes("a=1&b=2")));
    Wait(post);

    auto* headers = WWW::Headers::New();
    headers->Add(Text("X-Test-Second"), Text("2"));
    headers->Add(Text("X-Test-First"), Text("1"));
    headers->Add(Text("X-Test-Third"), Text("3"));
    WWW* withHeaders = Keep(WWW::New(Text(server.URL("/r")), Bytes("body"), headers));
    Wait(withHeaders);
    // Without a body the request stays a GET, even though a header dictionary is passed.
    WWW* noBody = Keep(WWW::New(Text(server.URL("/r")), nullptr, WWW::Headers::New()));
    Wait(noBody);

    // Each download was waited for before the next was made, so the server's order is the order
    // above.
    const std::vector<RecordedRequest> seen = server.Requests();
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ("GET", seen[0].method);
    EXPECT_EQ("POST", seen[1].method);
    EXPECT_EQ("a=1&b=2", seen[1].body);
    ASSERT_NE(nullptr, seen[1].Header("Content-Type"));
    EXPECT_EQ("application/x-www-form-urlencoded", *seen[1].Header("Content-Type"));
    EXPECT_EQ("POST", seen[2].method);
    std::vector<std::string> order;
    // The request carries other headers such as Host, so only the X-Test- ones are compared. They
    // were added as Second, First, Third, an order that neither sorting nor reversing the
    // dictionary would give.
    for (const auto& [name, value] : seen[2].headers)
        if (name.rfind("X-Test-", 0) == 0)
            order.push_back(name + "=" + value);
    EXPECT_EQ((std::vector<std::string>{"X-Test-Second=2", "X-Test-First=1", "X-Test-Third=3"}), order);
    EXPECT_EQ("GET", seen[3].method);
    EXPECT_EQ("", seen[3].body);
}

TEST_F(WWWTest, ANullHeaderDictionaryRaisesAndSendsNothing)
{
    LocalHTTPServer server(Routed({{"/r", [](const RecordedRequest&) { return Answer(200, "answer"); }}}));
    // Made by hand so that the request it made can be released.
    WWW* www = static_cast<WWW*>(WWW::StaticClass()->New());
    // RunGuarded hands back the exception that was raised, or null if there was none.
    System::Exception* raised =
        Nakri::RunGuarded([&] { www->ConstructWithHeaders(Text(server.URL("/r")), Bytes("x"), nullptr); });
    ASSERT_NE(nullptr, raised);
    EXPECT_EQ(&System::NullReferenceException::s_Class, raised->GetClass());
    // The inner request exists although the constructor raised, so it has to be disposed by hand.
    // The short wait that follows shows that it was not sent.
    ASSERT_NE(nullptr, www->_uwr);
    EXPECT_FALSE(server.WaitForRequests(1, 0.2));
    www->Dispose();
}

TEST_F(WWWTest, AYieldedDownloadKeepsItsCoroutineWaitingUntilDone)
{
    Gate rest;
    // The server holds back the rest of the body until the gate is signalled, so the download is
    // sure to be unfinished during the checks before that.
    LocalHTTPServer server(Answering(HalfABody(rest)));
    WWW* www = Keep(WWW::New(Text(server.URL("/slow"))));
    ASSERT_TRUE(server.WaitForRequests(1, 20.0));
    // The scheduler advances the wait object each frame and resumes the
    // coroutine when that answers false.
    EXPECT_TRUE(www->get_keepWaiting());
    EXPECT_TRUE(www->MoveNext());
    // Cleared so that the single warning counted below belongs to the get_bytes call.
    WebLog::Clear();
    // Over HTTP the bytes are not waited for.
    EXPECT_EQ("", BytesOf(www->get_bytes()));
    EXPECT_EQ(1, WebLog::Count("has not completed the download yet")) << WebLog::Text();
    rest.Signal();
    Wait(www);
    EXPECT_FALSE(www->MoveNext());
    EXPECT_EQ(100000u, BytesOf(www->get_bytes())->size());
}

TEST_F(WWWTest, ErrorsCarryTheStatusAndItsPhrase)
{
    LocalHTTPServer server(Routed({{"/missing", [](const RecordedRequest&) { return Answer(404, "no"); }},
                                   {"/broken", [](const RecordedRequest&) { return Answer(503, "later"); }},
                                   {"/odd", [](const RecordedRequest&) { return Answer(499, "?"); }}}));
    // 499 has no standard phrase, so its expected text ends right after the space.
    const std::pair<const char*, const char*> cases[] = {
        {"/missing", "404 Not Found"}, {"/broken", "503 Service Unavailable"}, {"/odd", "499 "}};
    for (const auto& [path, expected] : cases)
    {
        SCOPED_TRACE(path);
        WWW* www = Keep(WWW::New(Text(server.URL(path))));
        EXPECT_EQ(std::nullopt, Optional(www->get_error())) << "not done yet";
        Wait(www);
        EXPECT_EQ(expected, Optional(www->get_error()));
        // An HTTP error still brings a body, so the bytes are not null as they are after a network
        // error.
        EXPECT_NE(std::nullopt, BytesOf(www->get_bytes()));
    }
}

TEST_F(WWWTest, BytesAfterANetworkErrorAreNull)
{
    std::string url;
    {
        // The server is gone at the end of this block, which leaves a well-formed address where it
        // no longer listens.
        LocalHTTPServer gone(Routed({}));
        url = gone.URL("/x");
    }
    WWW* www = Keep(WWW::New(Text(url)));
    Wait(www);
    EXPECT_EQ(std::nullopt, BytesOf(www->get_bytes()));
    EXPECT_NE(std::nullopt, Optional(www->get_error()));
}

TEST_F(WWWTest, AFileDownloadsBytesAreWaitedForWithoutTheMainThread)
{
    TemporaryFolder folder;
    const std::string contents(70000, 'f');
    const std::string path = folder.Write("data.bin", contents);
    WWW* www = Keep(WWW::New(Text("file://" + path)));
    // No pumping: the read blocks until the file queue is done.
    EXPECT_EQ(contents, BytesOf(www->get_bytes()));
    EXPECT_TRUE(www->get_isDone());
}

// ---- escaping ----

std::string Unescape(const std::string& text)
{
    // Reverses the form encoding: '+' is a space and "%c3" is one byte, so a two-byte character
    // takes two escapes. A '%' without two more characters after it is copied as it is. Where
    // there are two, they must be hex digits, since std::stoi throws if it can read no number.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size())
        {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

TEST(UrlEscapingTest, EscapesForUrlsWithLowerCaseDigits)
{
    struct Case
    {
        std::optional<std::string> text;
        std::optional<std::string> escaped;
    };
    // A case with text but no escaped form is checked only by the rules in the loop: nothing
    // reserved is left, and decoding gives the text back. The length of 5 in the third case
    // carries its zero byte through.
    const Case cases[] = {
        {"a b", "a+b"},
        {"\xC3\xA9", "%c3%a9"},
        {std::string("\x7F\x01\t\0z", 5), "%7f%01%09%00z"},
        {std::nullopt, std::nullopt},
        {"", ""},
        {"a+b%20c&d=e/f?g#h:i@j;k,l$m!n'o\"p(q)r*s", std::nullopt},
        {"plain-text_1.2~", "plain-text_1.2~"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.value_or("<null>"));
        System::String* given = c.text ? System::String::New(c.text->data(), c.text->size()) : nullptr;
        const std::optional<std::string> escaped = Optional(WWW::EscapeURL(given));
        // Passed over only for a text whose expected form is left out. For null text both sides
        // are nullopt.
        if (c.escaped || !c.text)
        {
            EXPECT_EQ(c.escaped, escaped);
        }
        if (!c.text)
            continue;
        ASSERT_TRUE(escaped.has_value());
        // Nothing reserved survives, so the text decodes back unchanged.
        EXPECT_EQ(std::string::npos, escaped->find_first_of("&=/?#:@;,$!'\"()* "));
        EXPECT_EQ(*c.text, Unescape(*escaped));
    }
    // A null second argument gives null, even for text that needs no escaping.
    EXPECT_EQ(std::nullopt, Optional(WWW::EscapeURL(Text("x"), nullptr)));
}
} // namespace
} // namespace WebTests
