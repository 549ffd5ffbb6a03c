/*
 * Runs the response header parser's exercise over a stored corpus and fails if no input was
 * replayed.
 */
#include "fuzz/ResponseHeaderParserExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace WebTests
{
namespace
{
TEST(ResponseHeaderCorpusTest, ReplaysEveryInput)
{
    EXPECT_GT(ReplayCorpus("response-header-corpus", ExerciseResponseHeaderParser), 0u);
}
} // namespace
} // namespace WebTests
