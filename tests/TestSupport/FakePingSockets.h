#pragma once

#include "Runtime/Network/Multiplayer/PingTime.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

// The ping's sockets without the network: each step succeeds unless the
// test names it to fail, and the answer is a 64-byte echo, nothing (0
// bytes) or the time-out (-1). The receive may wait at a gate the test opens.
class FakePingSockets : public PingSockets
{
public:
    enum Step
    {
        kNone,
        kOpen,
        kOptions,
        kConnect,
        kSend,
        kClose,
    };

    Step failAt = kNone;
    // What the receive gives: 64, 0 or -1.
    ssize_t answer = 64;
    bool holdReceive = false;

    // What the ping did, read once it finished.
    int openedFamily = 0;
    bool closed = false;
    std::vector<uint8_t> sent;
    sockaddr_storage connectedTo{};

    void OpenGate()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_GateOpen = true;
        m_Gate.notify_all();
    }

    int Open(int family) override
    {
        openedFamily = family;
        return failAt == kOpen ? -1 : 7;
    }
    bool SetOptions(int) override { return failAt != kOptions; }
    bool Connect(int, const sockaddr* address, socklen_t length) override
    {
        std::memcpy(&connectedTo, address, length <= sizeof(connectedTo) ? length : sizeof(connectedTo));
        return failAt != kConnect;
    }
    ssize_t Send(int, const uint8_t* data, size_t length) override
    {
        sent.assign(data, data + length);
        return failAt == kSend ? ssize_t(length / 2) : ssize_t(length);
    }
    ssize_t Receive(int, uint8_t* buffer, size_t capacity) override
    {
        if (holdReceive)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Gate.wait(lock, [this] { return m_GateOpen; });
        }
        if (answer > 0)
            std::memset(buffer, 0, capacity);
        return answer > ssize_t(capacity) ? ssize_t(capacity) : answer;
    }
    bool Close(int) override
    {
        closed = true;
        return failAt != kClose;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Gate;
    bool m_GateOpen = false;
};
