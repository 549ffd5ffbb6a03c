#include "Platform/Network/URLError.h"

#include <curl/curl.h>

#include <ifaddrs.h>
#include <net/if.h>

namespace network
{
int32_t URLErrorCodeFromCurlResult(int curlResult, bool onlyLoopbackUp)
{
    switch (static_cast<CURLcode>(curlResult))
    {
        case CURLE_COULDNT_RESOLVE_HOST:
            return onlyLoopbackUp ? kURLErrorNotConnectedToInternet : kURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return onlyLoopbackUp ? kURLErrorNotConnectedToInternet : kURLErrorCannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return kURLErrorTimedOut;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
            return kURLErrorSecureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return kURLErrorServerCertificateUntrusted;
        case CURLE_BAD_CONTENT_ENCODING:
            return kURLErrorCannotDecodeContentData;
        case CURLE_TOO_MANY_REDIRECTS:
            return kURLErrorHTTPTooManyRedirects;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
            return kURLErrorBadServerResponse;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return kURLErrorNetworkConnectionLost;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kURLErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT:
            return kURLErrorBadURL;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kURLErrorCannotResolveProxy;
        case CURLE_FILE_COULDNT_READ_FILE:
            return kURLErrorFileDoesNotExist;
        case CURLE_READ_ERROR:
            return kURLErrorNoPermissionsToReadFile;
        case CURLE_LOGIN_DENIED:
            return kURLErrorUserCancelledAuthentication;
        case CURLE_ABORTED_BY_CALLBACK:
            return kURLErrorCancelled;
        default:
            return kURLErrorUnknown;
    }
}

bool OnlyLoopbackInterfacesUp()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool onlyLoopback = true;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) == 0)
        {
            onlyLoopback = false;
            break;
        }
    }
    freeifaddrs(list);
    return onlyLoopback;
}
} // namespace network
