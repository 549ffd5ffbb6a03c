#pragma once

#include <cstdint>
#include <string>

namespace network
{
// The platform's URL-loading error codes that the engine's transport maps.
enum URLErrorCode : int32_t
{
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorNotConnectedToInternet = -1009,
    kURLErrorBadServerResponse = -1011,
    kURLErrorUserCancelledAuthentication = -1012,
    kURLErrorCannotDecodeContentData = -1015,
    kURLErrorFileDoesNotExist = -1100,
    kURLErrorNoPermissionsToReadFile = -1102,
    kURLErrorSecureConnectionFailed = -1200,
    kURLErrorServerCertificateUntrusted = -1202,
    kURLErrorCannotResolveProxy = 306,
};

struct URLError
{
    int32_t code;
    std::string description;
};

// A libcurl result as a URL error code. onlyLoopbackUp says that no network
// interface but loopback is up, which turns a failed lookup or connection
// into "not connected".
int32_t URLErrorCodeFromCurlResult(int curlResult, bool onlyLoopbackUp);

// True when every interface that is up is a loopback one.
bool OnlyLoopbackInterfacesUp();
} // namespace network
