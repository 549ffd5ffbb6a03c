/*
 * Reads a clip over HTTP and HTTPS from a loopback server whose answers the test picks, and checks
 * the bytes, the decoded picture and how failures surface. The suite makes one clip and keeps it
 * in memory; the server's handler cuts its answers from that string, and the tests compare against
 * the same string. Each test builds its server from Serving() and only then opens a source or an
 * asset on the server's URL.
 */
#include "Platform/Media/HTTPClipSource.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/Network/CurlGlobal.h"
#include "tests/TestSupport/LocalHTTPServer.h"
#include "tests/TestSupport/MediaClipWriter.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
// Serves one clip on loopback, with byte ranges or (rangeless) whole.
class HTTPClipTest : public ::testing::Test
{
protected:
    // The process id in the name keeps runs side by side apart. The file is gone again before the
    // first test runs; if the write fails, s_Clip stays empty and SetUp fails each test of the
    // suite.
    static void SetUpTestSuite()
    {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("corva_httpclip_" + std::to_string(getpid()) + ".mov")).string();
        MediaClipRecipe recipe;
        recipe.colours = {{250, 20, 20}, {20, 20, 250}};
        recipe.audio = {MediaClipAudioTrack{1, 8000, nullptr}};
        std::string error;
        if (WriteMediaClip(path, recipe, error))
        {
            std::ifstream in(path, std::ios::binary);
            s_Clip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::remove(path.c_str());
    }

    static LocalHTTPServer::Options Serving(bool ranges, bool dropAfterFirst = false)
    {
        LocalHTTPServer::Options options;
        options.maximumRequests = 256;
        // The flags are captured by value because the handler runs after Serving() has returned.
        options.handler = [ranges, dropAfterFirst](ServerExchange& exchange)
        {
            if (dropAfterFirst && exchange.index > 0)
            {
                exchange.Reset();
                return;
            }
            const std::string* range = exchange.request.Header("Range");
            if (!ranges || range == nullptr)
            {
                exchange.Write(LocalHTTPServer::Response(200, "OK", {{"Content-Type", "video/mp4"}}, s_Clip));
                return;
            }
            long long first = 0, last = 0;
            std::sscanf(range->c_str(), "bytes=%lld-%lld", &first, &last);
            // A start at or past the end has no byte to send. Leaving here also keeps substr from
            // throwing on a start beyond the string.
            if (first >= (long long)s_Clip.size())
            {
                exchange.Write(LocalHTTPServer::Response(416, "Range Not Satisfiable", {}, ""));
                return;
            }
            // Both ends of a range count, hence the + 1 below. With a clip of 5000 bytes, a
            // request for 4900-5099 is cut to 4900-4999 and sends 100 bytes.
            last = std::min<long long>(last, (long long)s_Clip.size() - 1);
            const std::string part = s_Clip.substr(size_t(first), size_t(last - first + 1));
            exchange.Write(LocalHTTPServer::Response(
                206, "Partial Content",
                {{"Content-Range",
                  "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(s_Clip.size())}},
                part));
        };
        return options;
    }

    void SetUp() override { ASSERT_FALSE(s_Clip.empty()); }

    static inline std::string s_Clip;
};

TEST_F(HTTPClipTest, AWebClipIsReadWithRangesOrWhole)
{
    for (bool ranges : {true, false})
    {
        SCOPED_TRACE(ranges);
        LocalHTTPServer server(Serving(ranges));
        ASSERT_TRUE(server.IsListening());
        std::unique_ptr<media::ClipByteSource> source = media::CreateHTTPClipSource(server.URL("/clip.mov"));
        EXPECT_EQ(source->GetSize(), int64_t(s_Clip.size()));
        uint8_t bytes[100] = {};
        ASSERT_EQ(source->ReadAt(1000, bytes, 100), 100);
        EXPECT_EQ(std::memcmp(bytes, s_Clip.data() + 1000, 100), 0);
        // Reading at exactly the size is the end of the clip: 0 bytes, not an error.
        EXPECT_EQ(source->ReadAt(int64_t(s_Clip.size()), bytes, 10), 0);

        std::string error;
        std::unique_ptr<media::ClipReader> reader =
            media::ClipReader::OpenSource(media::CreateHTTPClipSource(server.URL("/clip.mov")), error);
        ASSERT_NE(reader, nullptr) << error;
        ASSERT_TRUE(reader->EnableTrack(0, error)) << error;
        media::DecodedSample sample;
        ASSERT_TRUE(reader->ReadNext(0, sample, error)) << error;
        ASSERT_NE(sample.pixelBuffer, nullptr);
        // Byte 2 of a BGRA pixel is red, and the clip's first colour has a red of 250; 244 or more
        // passes.
        EXPECT_NEAR(sample.pixelBuffer->GetBaseAddress()[2], 250, 6);
    }
}

TEST_F(HTTPClipTest, AWebAssetLoadsItsKeysAndALostServerFailsThem)
{
    {
        LocalHTTPServer server(Serving(true));
        std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create(server.URL("/clip.mov"));
        std::atomic<bool> done{false};
        asset->LoadValuesAsynchronously({"tracks", "playable"}, [&] { done = true; });
        ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
        EXPECT_EQ(asset->StatusOfValue("tracks"), media::kKeyValueStatusLoaded);
        EXPECT_TRUE(asset->IsPlayable());
        EXPECT_EQ(asset->GetTracksWithMediaType(media::kMediaTypeVideo).size(), 1u);
    }
    // A server that goes after its first answer, and one that is not there.
    LocalHTTPServer dropping(Serving(true, true));
    const std::string urls[] = {dropping.URL("/clip.mov"), "http://127.0.0.1:9/clip.mov"};
    for (const std::string& url : urls)
    {
        SCOPED_TRACE(url);
        std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create(url);
        std::atomic<bool> done{false};
        asset->LoadValuesAsynchronously({"tracks", "playable"}, [&] { done = true; });
        // A failed load calls the completion too, so this wait ends with the failure and the limit
        // is only a backstop.
        ASSERT_TRUE(SpinUntil([&] { return done.load(); }, std::chrono::seconds(90)));
        media::MediaError error;
        EXPECT_EQ(asset->StatusOfValue("tracks", &error), media::kKeyValueStatusFailed);
        EXPECT_EQ(error.code, media::kMediaErrorUnknown);
    }
}

TEST_F(HTTPClipTest, HTTPSChecksTheServersCertificate)
{
    const TestCertificate certificate = TestCertificate::Make("IP:127.0.0.1");
    ASSERT_FALSE(certificate.certificatePEM.empty());
    LocalHTTPServer::Options options = Serving(true);
    // The options hold a pointer, so the certificate is declared before the server and outlives
    // it.
    options.certificate = &certificate;
    LocalHTTPServer server(options);
    const std::string url = server.URL("/clip.mov");
    ASSERT_EQ(url.rfind("https://", 0), 0u);
    // Not trusted: nothing is read.
    EXPECT_EQ(media::CreateHTTPClipSource(url)->GetSize(), -1);
    const std::string ca =
        (std::filesystem::temp_directory_path() / ("corva_httpclip_ca_" + std::to_string(getpid()) + ".pem")).string();
    // The temporary stream closes at the end of this statement, so the whole file is written
    // before its path is set.
    std::ofstream(ca) << certificate.certificatePEM;
    // The authority file is a setting of the process: the old one is put back so that later tests
    // do not trust this certificate.
    const std::string previous = network::GetCertificateAuthorityFile();
    network::SetCertificateAuthorityFile(ca);
    EXPECT_EQ(media::CreateHTTPClipSource(url)->GetSize(), int64_t(s_Clip.size()));
    network::SetCertificateAuthorityFile(previous);
    std::remove(ca.c_str());
}
} // namespace
