/*
 * Deletes the native culling group behind a managed one, on an explicit dispose or, after an error
 * report, from the finalizer.
 */
#include "Runtime/Mono/Bindings/CullingGroupBindings.h"

#include "Runtime/GI/CullingGroup.h"
#include "Runtime/Services/Logging/LogAssert.h"

void CullingGroup_Dispose(CorvaEngine::CullingGroup* self)
{
    if (self == nullptr)
        return;
    CullingGroup* group = static_cast<CullingGroup*>(self->m_Ptr.value);
    // Cleared before the delete, so a second dispose finds null and frees nothing.
    self->m_Ptr.value = nullptr;
    if (group != nullptr)
        CORVA_DELETE(group, kMemCulling);
}

void CullingGroup_FinalizerFailure(CorvaEngine::CullingGroup* self)
{
    LogReport(kLogModeError, "Culling group was not disposed. You have to call Dispose explicitly from the main "
                             "thread. This will likely result in a crash.");
    CullingGroup_Dispose(self);
}
