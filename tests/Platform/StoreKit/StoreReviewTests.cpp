/*
 * Checks that a request reaches the method of the registered shell class, and that nothing happens
 * when the class, its method table or the method is absent. CountRequest stands in for the
 * platform's method and counts calls in s_Requests.
 */
#include "Platform/StoreKit/StoreReview.h"

#include "Classes/Corva/ShellClassRegistry.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
int s_Requests = 0;

void CountRequest()
{
    ++s_Requests;
}

TEST(StoreReview, WithoutTheReviewControllerClassTheRequestDoesNothingSilently)
{
    ASSERT_EQ(shell::ShellClassFromName(kStoreReviewControllerClassName), nullptr) << "this host has none";
    LogCapture log;
    RequestStoreReview();
    EXPECT_EQ(log.Text(), "");
}

TEST(StoreReview, WhereTheClassAnswersTheRequestItIsAsked)
{
    const StoreReviewControllerClassMethods answers = {&CountRequest};
    const StoreReviewControllerClassMethods silent = {nullptr};
    const struct Case
    {
        const StoreReviewControllerClassMethods* methods;
        int requests;
    } cases[] = {{&answers, 1}, {&silent, 0}, {nullptr, 0}};
    for (const Case& c : cases)
    {
        const shell::ShellClass storeReview = {kStoreReviewControllerClassName, nullptr, nullptr, c.methods};
        shell::RegisterShellClass(&storeReview);
        s_Requests = 0;
        RequestStoreReview();
        EXPECT_EQ(s_Requests, c.requests);
        // The class lives on this iteration's stack, so it is unregistered before it goes out of
        // scope.
        shell::RemoveShellClass(kStoreReviewControllerClassName);
    }
}
} // namespace
