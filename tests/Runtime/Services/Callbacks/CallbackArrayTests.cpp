/*
 * Checks a fixed-capacity list of callbacks, and the process-wide set made of such lists. The
 * callbacks are plain functions, with or without a user data pointer, that append to g_Calls, so a
 * test compares text to see who was called, in what order and with what value. Invoke passes its
 * argument on to every entry, including one added while it runs.
 */
#include "Runtime/Services/Callbacks/CallbackArray.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::string> g_Calls;

void Plain(int value)
{
    g_Calls.push_back("plain " + std::to_string(value));
}

// User data is taken as a C string, so an entry that gets invoked must be registered with non-null
// text.
void WithUserData(void* userData, int value)
{
    g_Calls.push_back(std::string(static_cast<const char*>(userData)) + " " + std::to_string(value));
}

class CallbackArrayTest : public testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
};

TEST_F(CallbackArrayTest, InvokesInRegistrationOrderWithOrWithoutUserData)
{
    CallbackArray<int> callbacks;
    char first[] = "first";
    callbacks.Register(&WithUserData, first);
    callbacks.Register(&Plain);
    callbacks.Register(nullptr, &WithUserData, const_cast<char*>("third"));
    callbacks.Invoke(5);
    EXPECT_EQ((std::vector<std::string>{"first 5", "plain 5", "third 5"}), g_Calls);
}

TEST_F(CallbackArrayTest, The66thRegistrationIsRefusedWithAnError)
{
    CallbackArray<int> callbacks;
    // Fills all 65 slots with one function, which also shows that equal registrations are not
    // merged.
    for (uint32_t i = 0; i < kMaxCallback; ++i)
        callbacks.Register(&Plain);
    LogCapture capture;
    callbacks.Register(&Plain);
    EXPECT_EQ(65u, callbacks.GetNumRegistered());
    ASSERT_EQ(1u, capture.lines.size());
    // The message has to open the logged text; what follows it is not checked.
    EXPECT_EQ(0u, capture.lines[0].text.find("Callback registration failed. Increase kMaxCallback.\n"));
}

TEST_F(CallbackArrayTest, UnregisterRemovesOnlyTheFirstMatchAndKeepsTheOrder)
{
    CallbackArray<int> callbacks;
    char a[] = "a", b[] = "b";
    callbacks.Register(&WithUserData, a);
    callbacks.Register(&WithUserData, b);
    callbacks.Register(&WithUserData, a);
    callbacks.Register(&Plain);

    // From a, b, a, Plain only the first a goes, and the later entries move up without changing
    // places.
    callbacks.Unregister(&WithUserData, a);
    EXPECT_EQ(3u, callbacks.GetNumRegistered());
    callbacks.Unregister(&WithUserData, static_cast<void*>(nullptr)); // no match
    callbacks.Unregister(&Plain, a);                                  // user data differs: no match
    callbacks.Invoke(1);
    EXPECT_EQ((std::vector<std::string>{"b 1", "a 1", "plain 1"}), g_Calls);
    EXPECT_TRUE(callbacks.IsRegistered(&Plain));
    EXPECT_FALSE(callbacks.IsRegistered(&WithUserData, static_cast<void*>(nullptr)));
}

CallbackArray<int>* g_Array = nullptr;

void RegistersAnother(int value)
{
    g_Calls.push_back("registering " + std::to_string(value));
    g_Array->Register(&Plain);
}

TEST_F(CallbackArrayTest, ARegistrationDuringInvokeRunsInTheSamePass)
{
    CallbackArray<int> callbacks;
    g_Array = &callbacks;
    callbacks.Register(&RegistersAnother);
    // Invoke starts with one entry and ends with two, so it cannot fix the count up front.
    callbacks.Invoke(2);
    EXPECT_EQ((std::vector<std::string>{"registering 2", "plain 2"}), g_Calls);
}

TEST(EngineCallbacks, HoldsSixtyArraysAndStartsEmpty)
{
    // Holds only if the set takes exactly the room of 60 equally sized arrays, which the offsets
    // below rely on.
    static_assert(sizeof(EngineCallbacks) == 60 * sizeof(CallbackArray<>));
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    EXPECT_EQ(&callbacks, &EngineCallbacks::Get());
    // A fresh set: the process-wide one holds what the tests before this one registered.
    const EngineCallbacks fresh;
    EXPECT_EQ(0u, fresh.playerShutdown.GetNumRegistered());
    EXPECT_EQ(0u, fresh.gfxDeviceEvent.GetNumRegistered());
    // The log member is the 54th.
    const char* base = reinterpret_cast<const char*>(&callbacks);
    EXPECT_EQ(53 * sizeof(CallbackArray<>), static_cast<size_t>(reinterpret_cast<const char*>(&callbacks.log) - base));
    EXPECT_EQ(32 * sizeof(CallbackArray<>),
              static_cast<size_t>(reinterpret_cast<const char*>(&callbacks.playerShutdown) - base));
}

} // namespace
