#pragma once

// What the web benchmarks share: the local server with a 100 MB and a
// 100-byte answer, and a quiet console.
#include "tests/TestSupport/LocalHTTPServer.h"

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace bench
{
constexpr size_t kWebLargeSize = 100u * 1024u * 1024u;
constexpr size_t kWebSmallSize = 100;

// The preallocated buffer the easy handle and our receivers copy a body
// into. Its pages are touched once here, before any timing: a fresh 100 MB
// faults in 4 KB at a time, which on this virtual machine costs more than
// the transfer, and the run that happened to get the fresh pages would lose.
struct WebBodyBuffer
{
    std::unique_ptr<char[]> bytes{new char[kWebLargeSize]()};
    size_t used = 0;

    void Append(const void* data, size_t length)
    {
        const size_t room = kWebLargeSize - used;
        const size_t copied = length < room ? length : room;
        std::memcpy(bytes.get() + used, data, copied);
        used += copied;
    }
};

// "/large" answers kWebLargeSize bytes in 1 MiB writes, anything else
// kWebSmallSize bytes.
inline LocalHTTPServer& WebServer()
{
    static LocalHTTPServer* server = []
    {
        LocalHTTPServer::Options options;
        options.maximumRequests = 1 << 30;
        options.deadlineSeconds = 3600.0;
        options.handler = [](ServerExchange& exchange)
        {
            static const std::string chunk(1 << 20, 'x');
            if (exchange.request.target == "/large")
            {
                exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kWebLargeSize) + "\r\n\r\n");
                for (size_t sent = 0; sent < kWebLargeSize; sent += chunk.size())
                    if (!exchange.Write(chunk))
                        return;
            }
            else
            {
                exchange.Write(LocalHTTPServer::Response(200, "OK", {}, std::string(kWebSmallSize, 's')));
            }
        };
        return new LocalHTTPServer(options);
    }();
    return *server;
}

// Only the local server is reached.
inline void UnsetProxyVariables()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

// The plain-http notice of every connection would drown the table.
inline bool DropConsoleText(int, const char*, va_list)
{
    return false;
}
} // namespace bench
