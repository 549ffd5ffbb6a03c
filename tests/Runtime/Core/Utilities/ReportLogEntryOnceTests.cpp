/*
 * Checks that a log message is written once for each combination of text, mode and instance, and
 * again after the record is cleared.
 */
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

class ReportLogEntryOnceTest : public testing::Test
{
protected:
    // The initialization pass runs once before the first test, ahead of the first clearing. SetUp
    // then clears the record, which outlives a single test.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void SetUp() override { ClearReportedMessages(); }
};

TEST_F(ReportLogEntryOnceTest, ReportsOncePerMessageModeAndInstance)
{
    // Of the six calls the second and the last repeat an earlier combination, which leaves four
    // lines. A change in the instance, the mode or one character makes a new entry.
    LogCapture capture;
    ReportLogEntryOnce("Missing thing", kLogModeLog, 10);
    ReportLogEntryOnce("Missing thing", kLogModeLog, 10);
    ReportLogEntryOnce("Missing thing", kLogModeLog, 11);
    ReportLogEntryOnce("Missing thing", kLogModeWarning, 10);
    ReportLogEntryOnce("Missing thing!", kLogModeLog, 10);
    ReportLogEntryOnce("Missing thing", kLogModeLog, 11);
    EXPECT_EQ(4u, capture.lines.size());
    EXPECT_EQ("Missing thing\n", capture.lines[0].text);
}

TEST_F(ReportLogEntryOnceTest, ClearingForgetsWhatWasReported)
{
    LogCapture capture;
    ReportLogEntryOnce("Again", kLogModeLog, 0);
    ClearReportedMessages();
    ReportLogEntryOnce("Again", kLogModeLog, 0);
    EXPECT_EQ(2u, capture.lines.size());
}

} // namespace
