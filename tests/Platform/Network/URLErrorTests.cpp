/*
 * Checks which error code each libcurl result turns into, one table row per mapping. The result
 * alone does not settle it: a failure to resolve or to connect gives -1009 when onlyLoopback is
 * true, and -1003 or -1004 when it is false.
 */
#include "Platform/Network/URLError.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace
{
struct ErrorCase
{
    CURLcode result;
    bool onlyLoopback;
    int32_t code;
};

class URLErrorMappingTest : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(URLErrorMappingTest, MapsLibcurlResults)
{
    EXPECT_EQ(GetParam().code, network::URLErrorCodeFromCurlResult(GetParam().result, GetParam().onlyLoopback));
}

// Several results may share a code: send, receive and partial-file errors all give -1005. The last
// row sets onlyLoopback for a result that has nothing to do with connecting and still expects -1,
// so the flag must not override every result.
INSTANTIATE_TEST_SUITE_P(
    Table, URLErrorMappingTest,
    testing::Values(ErrorCase{CURLE_COULDNT_RESOLVE_HOST, false, -1003},
                    ErrorCase{CURLE_COULDNT_RESOLVE_HOST, true, -1009},
                    ErrorCase{CURLE_COULDNT_CONNECT, false, -1004}, ErrorCase{CURLE_COULDNT_CONNECT, true, -1009},
                    ErrorCase{CURLE_OPERATION_TIMEDOUT, false, -1001}, ErrorCase{CURLE_SSL_CONNECT_ERROR, false, -1200},
                    ErrorCase{CURLE_SSL_CIPHER, false, -1200}, ErrorCase{CURLE_PEER_FAILED_VERIFICATION, false, -1202},
                    ErrorCase{CURLE_BAD_CONTENT_ENCODING, false, -1015},
                    ErrorCase{CURLE_TOO_MANY_REDIRECTS, false, -1007}, ErrorCase{CURLE_WEIRD_SERVER_REPLY, false, -1011},
                    ErrorCase{CURLE_GOT_NOTHING, false, -1011}, ErrorCase{CURLE_SEND_ERROR, false, -1005},
                    ErrorCase{CURLE_RECV_ERROR, false, -1005}, ErrorCase{CURLE_PARTIAL_FILE, false, -1005},
                    ErrorCase{CURLE_UNSUPPORTED_PROTOCOL, false, -1002}, ErrorCase{CURLE_URL_MALFORMAT, false, -1000},
                    ErrorCase{CURLE_COULDNT_RESOLVE_PROXY, false, 306},
                    ErrorCase{CURLE_FILE_COULDNT_READ_FILE, false, -1100}, ErrorCase{CURLE_READ_ERROR, false, -1102},
                    ErrorCase{CURLE_ABORTED_BY_CALLBACK, false, -999}, ErrorCase{CURLE_OUT_OF_MEMORY, false, -1},
                    ErrorCase{CURLE_FAILED_INIT, true, -1}));
} // namespace
