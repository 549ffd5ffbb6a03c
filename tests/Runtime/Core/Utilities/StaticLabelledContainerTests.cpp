/*
 * Checks the two ways a static container comes into being: at once in its constructor, or later in
 * the runtime initialization pass.
 */
#include "Runtime/Core/Utilities/StaticLabelledContainer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

typedef StaticLabelledContainer<std::vector<int>> Container;

TEST(StaticLabelledContainer, CreatedAtOnceOrByTheInitialisationPass)
{
    static Container now("ImmediateContainerWithAVeryLongNameIndeed", "", kMemUtility, 16, Container::kCreateNow);
    ASSERT_NE(nullptr, now.Get());
    EXPECT_STREQ("ImmediateContainerWithAVeryLong", now.GetName()); // 31 characters kept
    now.Get()->push_back(1);

    static Container later("Later", "", kMemUtility, 16, Container::kCreateAtRuntimeInitialize);
    // Until the pass has run, Get returns null, so code that runs earlier can't use the container.
    EXPECT_EQ(nullptr, later.Get());
    RunRuntimeInitializations();
    ASSERT_NE(nullptr, later.Get());
    EXPECT_TRUE(later.Get()->empty());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(later.Get()) % 16);
    // The element added before the pass is still there: the pass did not create this container
    // anew.
    EXPECT_EQ(1u, now.Get()->size());
}

} // namespace
