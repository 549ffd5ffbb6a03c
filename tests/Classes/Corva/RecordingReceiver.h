/*
 * Turns a connection's callbacks into data that a test can wait for and compare. The callbacks
 * write the record under one mutex, the accessors copy it out under the same mutex, and the end
 * callback wakes a test blocked in WaitEnded. Data calls are counted and their bytes joined
 * instead of being listed as events, so the event list does not depend on how the body was split
 * up.
 */
#pragma once

#include "Classes/Corva/WWWConnection.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

// A transport stand-in that records every callback as a line of text, the
// body bytes and the names of the threads the callbacks ran on.
class RecordingReceiver : public WebConnectionReceiver
{
public:
    void OnErrorStatus(int32_t status, const char* reasonText) override
    {
        Add("error " + std::to_string(status) + " " + (reasonText != nullptr ? reasonText : "null"));
    }
    void OnResponse(int32_t status, int32_t expectedLength, const char* headerText) override
    {
        {
            // The inner block lets go of the mutex before Add, which locks it again: std::mutex is
            // not recursive.
            std::lock_guard<std::mutex> lock(m_Mutex);
            headers = headerText != nullptr ? headerText : "null";
        }
        Add("response " + std::to_string(status) + " " + std::to_string(expectedLength));
        // The hook runs on the callback's thread with no lock held, so it may call the accessors.
        if (onResponse)
            onResponse();
    }
    void OnData(const void* bytes, uint32_t length, uint32_t expectedLength) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            body.append(static_cast<const char*>(bytes), length);
            lastExpectedLength = expectedLength;
            ++dataCalls;
        }
        NoteThread();
        if (onData)
            onData();
    }
    void OnBodySent(uint64_t totalBytesSent) override { Add("sent " + std::to_string(totalBytesSent)); }
    void OnFailure(int32_t code, const char* description) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            failureText = description != nullptr ? description : "null";
        }
        Add("failure " + std::to_string(code));
    }
    void OnEnded() override
    {
        // Add takes the mutex itself, so it has to come before the lock below. By the time
        // WaitEnded returns true, "ended" is in the list.
        Add("ended");
        std::lock_guard<std::mutex> lock(m_Mutex);
        ended = true;
        m_Changed.notify_all();
    }

    bool WaitEnded(double seconds = 10.0)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The predicate also covers an end that came before the wait. False means the time ran
        // out.
        return m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ended; });
    }

    // The events but the data calls, in order.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return events;
    }
    std::string Body()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return body;
    }
    std::string Headers()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return headers;
    }
    std::set<std::string> ThreadNames()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return threadNames;
    }
    int CallCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A response, three data calls and an end count as 5.
        return static_cast<int>(events.size()) + dataCalls;
    }
    bool HasEvent(const std::string& prefix)
    {
        // Events() hands out a copy, so the mutex is not held during the search.
        for (const std::string& event : Events())
            if (event.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    std::function<void()> onResponse;
    std::function<void()> onData;

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> events;
    std::set<std::string> threadNames;
    std::string body;
    // Stays "none" until a response comes; a response with null text makes it "null".
    std::string headers = "none";
    std::string failureText;
    uint32_t lastExpectedLength = 0;
    int dataCalls = 0;
    bool ended = false;

private:
    void Add(const std::string& event)
    {
        NoteThread();
        std::lock_guard<std::mutex> lock(m_Mutex);
        events.push_back(event);
    }
    void NoteThread()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Threads that share a name leave one entry.
        threadNames.insert(name);
    }
};
