/*
 * Keeps one seams table for the whole process, built with its default entries on the first call.
 */
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"

CorvaEngineSeams& GetCorvaEngineSeams()
{
    static CorvaEngineSeams seams;
    return seams;
}
