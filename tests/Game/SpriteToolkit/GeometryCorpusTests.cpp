#include "fuzz/SpriteGeometryExercise.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

namespace SpriteToolkitTests
{
namespace
{
class GeometryCorpusTest : public SpriteSceneTest
{
};

// Every stored input runs through every count and writer: refused or
// written inside its arrays, with indices naming the shape's vertices.
TEST_F(GeometryCorpusTest, StoredInputsStayInsideTheirArrays)
{
    const size_t inputs = ReplayCorpus("sprite-geometry-corpus", &spritegeometryfuzz::ExerciseSpriteGeometry);
    EXPECT_GT(inputs, 0u);
}
} // namespace
} // namespace SpriteToolkitTests
