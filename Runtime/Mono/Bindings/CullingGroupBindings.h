#pragma once

// The natives of the scripting API's CullingGroup (their registered names are
// in the internal-calls list).

#include "Managed/CorvaEngine/RuntimeHandles.h"

// Destroys the native group the managed one holds and clears its field.
void CullingGroup_Dispose(CorvaEngine::CullingGroup* self);
// A group collected without Dispose: reported, then disposed.
void CullingGroup_FinalizerFailure(CorvaEngine::CullingGroup* self);
