/*
 * Serves HTTP/1.1 over blocking sockets: one thread accepts, and each accepted client gets a
 * thread of its own that reads, records and answers requests until the connection ends. The
 * constructor prepares TLS and the listener, AcceptLoop hands each descriptor to Serve, and Serve
 * passes each recorded request to the handler in a ServerExchange. Waits for clients and for
 * request bytes poll in 50 ms slices, so that m_Stopping is noticed. m_Mutex guards the recorded
 * requests and the list of connection threads, which Stop joins.
 */
#include "tests/TestSupport/LocalHTTPServer.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// One client's socket with its optional TLS session, so that Serve and ServerExchange read and
// write the same way for both. It has no destructor: Serve frees the session and closes the
// socket.
struct ServerConnection
{
    int socket = -1;
    SSL* tls = nullptr;
    const std::atomic<bool>* stopping = nullptr;
    bool reset = false;

    // Waits for input, giving up when the server stops.
    bool WaitReadable()
    {
        // Bytes that OpenSSL has already taken off the socket and decrypted don't show up in poll;
        // without this check the wait could go on although input is at hand.
        if (tls != nullptr && SSL_pending(tls) > 0)
            return true;
        for (;;)
        {
            if (stopping->load())
                return false;
            pollfd entry{socket, POLLIN, 0};
            const int ready = poll(&entry, 1, 50);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    // Bytes read, 0 at the end, negative on an error.
    long Read(char* buffer, size_t size)
    {
        if (!WaitReadable())
            return -1;
        if (tls != nullptr)
        {
            const int got = SSL_read(tls, buffer, static_cast<int>(size));
            // A close_notify from the client is an orderly end and gives 0; other failures give
            // -1.
            return got > 0 ? got : (SSL_get_error(tls, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
        }
        for (;;)
        {
            const ssize_t got = recv(socket, buffer, size, 0);
            if (got < 0 && errno == EINTR)
                continue;
            return got;
        }
    }

    // Sends the whole view, looping because one send may take only a part of it. Empty input
    // succeeds without touching the socket. On false, some of the bytes may already have gone out.
    bool Write(std::string_view bytes)
    {
        while (!bytes.empty())
        {
            long sent;
            // SSL_write takes an int length, so TLS output goes in pieces of at most 1 MiB:
            // 3,000,000 bytes go as 1,048,576, 1,048,576 and 902,848.
            if (tls != nullptr)
                sent = SSL_write(tls, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
            else
                sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && tls == nullptr && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }
};

namespace
{
// OpenSSL's socket writes would raise SIGPIPE once a client has gone; the
// server's TLS writes go through send with MSG_NOSIGNAL like its plain ones.
int WriteWithoutSignal(BIO* bio, const char* data, int size)
{
    int fd = -1;
    BIO_get_fd(bio, &fd);
    const ssize_t sent = send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    BIO_clear_retry_flags(bio);
    if (sent < 0 && BIO_sock_should_retry(static_cast<int>(sent)))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

// Built once, on first use, and shared by all connections; the static's initialisation is
// thread-safe, which matters because connection threads call this concurrently. Only the write
// differs from OpenSSL's own socket operations set here.
BIO_METHOD* SocketMethodWithoutSignal()
{
    static BIO_METHOD* method = [] {
        const BIO_METHOD* socket = BIO_s_socket();
        BIO_METHOD* made = BIO_meth_new(BIO_TYPE_SOCKET, "socket without SIGPIPE");
        BIO_meth_set_write(made, &WriteWithoutSignal);
        BIO_meth_set_read(made, BIO_meth_get_read(socket));
        BIO_meth_set_puts(made, BIO_meth_get_puts(socket));
        BIO_meth_set_ctrl(made, BIO_meth_get_ctrl(socket));
        BIO_meth_set_create(made, BIO_meth_get_create(socket));
        BIO_meth_set_destroy(made, BIO_meth_get_destroy(socket));
        return made;
    }();
    return method;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// Parses a request head ("\r\n\r\n" excluded); false when it is not one.
bool ParseHead(const std::string& head, RecordedRequest& request)
{
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    // The request line needs two spaces: "GET /a HTTP/1.1" has them at 3 and 6, which gives the
    // method "GET" and the target "/a". The version is not kept.
    const size_t space1 = first.find(' ');
    const size_t space2 = first.find(' ', space1 == std::string::npos ? 0 : space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos)
        return false;
    request.method = first.substr(0, space1);
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (position < head.size())
    {
        lineEnd = head.find("\r\n", position);
        if (lineEnd == std::string::npos)
            lineEnd = head.size();
        const std::string line = head.substr(position, lineEnd - position);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers.emplace_back(line.substr(0, colon), Trim(std::string_view(line).substr(colon + 1)));
        position = lineEnd + 2;
    }
    return true;
}
} // namespace

// The pointer leads into headers, so it holds only while the request lives and that vector is
// unchanged.
const std::string* RecordedRequest::Header(std::string_view name) const
{
    for (const auto& header : headers)
        if (EqualsNoCase(header.first, name))
            return &header.second;
    return nullptr;
}

bool ServerExchange::Write(std::string_view bytes)
{
    return m_Connection.Write(bytes);
}

// A linger time of zero makes close drop unsent data and send an RST in place of the usual FIN.
// The close itself is done by Serve once the handler has returned, which is why closeAfter is set
// too.
void ServerExchange::Reset()
{
    linger option{1, 0};
    setsockopt(m_Connection.socket, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
    m_Connection.reset = true;
    closeAfter = true;
}

// On a failure this returns with m_Listener at -1 and no thread started, so IsListening tells
// whether the server came up.
LocalHTTPServer::LocalHTTPServer(Options options) : m_Options(std::move(options))
{
    if (m_Options.certificate != nullptr)
    {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        BIO* certificateBio = BIO_new_mem_buf(m_Options.certificate->certificatePEM.data(),
                                              static_cast<int>(m_Options.certificate->certificatePEM.size()));
        BIO* keyBio = BIO_new_mem_buf(m_Options.certificate->keyPEM.data(),
                                      static_cast<int>(m_Options.certificate->keyPEM.size()));
        X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        const bool ready = context != nullptr && certificate != nullptr && key != nullptr &&
                           SSL_CTX_use_certificate(context, certificate) == 1 &&
                           SSL_CTX_use_PrivateKey(context, key) == 1;
        // The context holds its own references to the certificate and key, so the local ones are
        // released on success and failure alike; these calls accept null.
        X509_free(certificate);
        EVP_PKEY_free(key);
        BIO_free(certificateBio);
        BIO_free(keyBio);
        if (!ready)
        {
            SSL_CTX_free(context);
            return;
        }
        m_TLSContext = context;
    }

    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listener < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Listener, 64) != 0 ||
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(m_Listener);
        m_Listener = -1;
        return;
    }
    m_Port = ntohs(address.sin_port);
    // Started last, because AcceptLoop uses m_Listener at once and Serve needs the finished TLS
    // context.
    m_AcceptThread = std::thread([this] { AcceptLoop(); });
}

LocalHTTPServer::~LocalHTTPServer()
{
    Stop();
    if (m_TLSContext != nullptr)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_TLSContext));
}

std::string LocalHTTPServer::URL(const std::string& path) const
{
    return std::string(m_TLSContext != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

// Can be called again, as the destructor does after a test's own call: the threads are then joined
// and the listener is -1, so nothing is closed twice.
void LocalHTTPServer::Stop()
{
    m_Stopping.store(true);
    // Once the accept thread has ended, no connection thread can be added after the swap below.
    if (m_AcceptThread.joinable())
        m_AcceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        threads.swap(m_ConnectionThreads);
    }
    // Joined without the lock, since Serve takes m_Mutex to record a request and the two would
    // otherwise wait for each other.
    for (std::thread& thread : threads)
        thread.join();
    if (m_Listener >= 0)
    {
        close(m_Listener);
        m_Listener = -1;
    }
    m_Arrived.notify_all();
}

std::vector<RecordedRequest> LocalHTTPServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

size_t LocalHTTPServer::RequestCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests.size();
}

bool LocalHTTPServer::WaitForRequests(size_t count, double timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Arrived.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                              [&] { return m_Requests.size() >= count; });
}

// Adds the length field itself, so headers should not hold one. Status 200, "OK", no headers and
// the body "hi" give the status line, "Content-Length: 2", an empty line and "hi".
std::string LocalHTTPServer::Response(int status, std::string_view reason,
                                      const std::vector<std::pair<std::string, std::string>>& headers,
                                      std::string_view body)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const auto& header : headers)
        text += header.first + ": " + header.second + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    text += body;
    return text;
}

void LocalHTTPServer::AcceptLoop()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_Options.deadlineSeconds);
    while (!m_Stopping.load())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            // Stops by itself: the connections see the flag and end.
            m_Stopping.store(true);
            break;
        }
        pollfd entry{m_Listener, POLLIN, 0};
        if (poll(&entry, 1, 50) <= 0)
            continue;
        const int client = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        m_Connections.fetch_add(1);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ConnectionThreads.emplace_back([this, client] { Serve(client); });
    }
}

void LocalHTTPServer::Serve(int socket)
{
    ServerConnection connection;
    connection.socket = socket;
    connection.stopping = &m_Stopping;
    if (m_TLSContext != nullptr)
    {
        connection.tls = SSL_new(static_cast<SSL_CTX*>(m_TLSContext));
        BIO* bio = BIO_new(SocketMethodWithoutSignal());
        // BIO_NOCLOSE leaves the descriptor to Serve, so SSL_free does not close it and the close
        // that follows is the only one. SSL_set_bio takes over the BIO, which serves both
        // directions.
        BIO_set_fd(bio, socket, BIO_NOCLOSE);
        SSL_set_bio(connection.tls, bio, bio);
        // A blocking handshake; a client that refuses our certificate ends it.
        if (SSL_accept(connection.tls) != 1)
        {
            ERR_clear_error();
            SSL_free(connection.tls);
            close(socket);
            return;
        }
    }

    // Bytes received but not yet used. It outlives the single request, so the start of a next
    // request that arrived along with this one is kept for the next round.
    std::string buffer;
    char chunk[16384];
    // Appends what arrives; false once the client is gone.
    auto readMore = [&] {
        const long got = connection.Read(chunk, sizeof(chunk));
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(got));
        return true;
    };
    for (;;)
    {
        if (m_Stopping.load())
            break;
        size_t headEnd;
        bool open = true;
        // Reads until the empty line that ends the head; more than 1 MiB without one ends the
        // connection. Whenever open is still true after the loop, headEnd has been set.
        while (open && (headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
            open = buffer.size() <= 1024 * 1024 && readMore();
        if (!open)
            break;
        RecordedRequest request;
        if (!ParseHead(buffer.substr(0, headEnd), request))
            break;
        buffer.erase(0, headEnd + 4);
        // A missing or non-numeric length counts as 0. With a length of 5 and 8 bytes in the
        // buffer, the body takes 5 and 3 stay for the next request.
        size_t bodyLength = 0;
        if (const std::string* length = request.Header("Content-Length"))
            bodyLength = std::strtoull(length->c_str(), nullptr, 10);
        while (open && buffer.size() < bodyLength)
            open = readMore();
        if (!open)
            break;
        request.body = buffer.substr(0, bodyLength);
        buffer.erase(0, bodyLength);

        int index;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Counts over all connections, and under the same lock as the push, so the index is
            // the request's place in m_Requests. With a maximum of 64, indexes 0 to 63 are served;
            // a further request is neither recorded nor answered, and its connection ends.
            index = static_cast<int>(m_Requests.size());
            if (index >= m_Options.maximumRequests)
                break;
            m_Requests.push_back(request);
        }
        m_Arrived.notify_all();
        // The handler runs without the lock, so it may call RequestCount or Requests, and handlers
        // of several connections can run at the same time. The exchange refers to locals of this
        // function and must not be kept after the handler returns.
        ServerExchange exchange(request, index, connection);
        if (m_Options.handler)
            m_Options.handler(exchange);
        else
            exchange.Write(Response(200, "OK", {}, ""));
        if (exchange.closeAfter)
            break;
    }
    if (connection.tls != nullptr)
    {
        if (!connection.reset)
            SSL_shutdown(connection.tls);
        SSL_free(connection.tls);
    }
    close(socket);
}
