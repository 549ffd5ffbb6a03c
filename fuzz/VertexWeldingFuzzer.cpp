/*
 * Starts the engine once, on the first input, then runs the welding exercise.
 */
#include "fuzz/FuzzSupport.h"
#include "fuzz/VertexWeldingExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (StartQuietEngine(), true);
    (void)started;
    vertexweldfuzz::ExerciseVertexWelding(data, size);
    return 0;
}
