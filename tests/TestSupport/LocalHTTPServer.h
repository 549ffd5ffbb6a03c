#pragma once

#include "tests/TestSupport/TestCertificate.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A small HTTP/1.1 server for the web tests and benchmarks: 127.0.0.1 only,
// a free port, plain or TLS, a bounded number of requests, and it stops by
// itself after a deadline. Every request is recorded (method, target,
// headers, body) before the handler answers it.
struct RecordedRequest
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // as sent
    std::string body;

    // The first field of that name (ignoring case), null when absent.
    const std::string* Header(std::string_view name) const;
};

struct ServerConnection;

class ServerExchange
{
public:
    const RecordedRequest& request;
    int index; // 0 for the first request the server received

    // Raw bytes to the client; false once the client is gone.
    bool Write(std::string_view bytes);
    // Ends the connection after the handler returns (otherwise it is kept).
    void Close() { closeAfter = true; }
    // Ends the connection at once with a reset.
    void Reset();

    ServerExchange(const RecordedRequest& r, int i, ServerConnection& c) : request(r), index(i), m_Connection(c)
    {
    }
    bool closeAfter = false;

private:
    ServerConnection& m_Connection;
};

class LocalHTTPServer
{
public:
    typedef std::function<void(ServerExchange&)> Handler;

    struct Options
    {
        Handler handler;
        int maximumRequests = 64;
        double deadlineSeconds = 30.0;
        // With a certificate the server speaks TLS only.
        const TestCertificate* certificate = nullptr;
    };

    explicit LocalHTTPServer(Options options);
    ~LocalHTTPServer();
    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    bool IsListening() const { return m_Listener >= 0; }
    uint16_t Port() const { return m_Port; }
    // "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string URL(const std::string& path) const;

    std::vector<RecordedRequest> Requests();
    size_t RequestCount();
    // True once count requests have arrived.
    bool WaitForRequests(size_t count, double timeoutSeconds);
    // Connections accepted so far (also those that never sent a request).
    int ConnectionCount() const { return m_Connections.load(); }

    void Stop();
    bool IsStopping() const { return m_Stopping.load(); }

    // A complete response with "Content-Length" set from the body.
    static std::string Response(int status, std::string_view reason,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                std::string_view body);

private:
    void AcceptLoop();
    void Serve(int socket);

    Options m_Options;
    int m_Listener = -1;
    uint16_t m_Port = 0;
    void* m_TLSContext = nullptr;
    std::atomic<bool> m_Stopping{false};
    std::atomic<int> m_Connections{0};
    std::thread m_AcceptThread;

    std::mutex m_Mutex;
    std::condition_variable m_Arrived;
    std::vector<RecordedRequest> m_Requests;
    std::vector<std::thread> m_ConnectionThreads;
};
