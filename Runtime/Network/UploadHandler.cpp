#include "Runtime/Network/UploadHandler.h"

#include "Runtime/Network/ScriptObjectBinding.h"

void UploadHandler::AddRef()
{
    m_RefCount.AddRef();
    HoldScriptObject(GetRefCount());
}

void UploadHandler::Release()
{
    // Weakened before the count drops: once only the wrapper's reference is
    // left, its finalizer may release that at any time.
    HoldScriptObject(GetRefCount() - 1);
    if (m_RefCount.Release() == 0)
        CORVA_DELETE(this, kMemWebRequest);
}

void UploadHandler::HoldScriptObject(int32_t references)
{
    ScopedLock lock(m_ScriptObjectMutex);
    m_ScriptObject.SetWeakness(ScriptObjectWeakness(references));
}

void UploadHandler::SetScriptObject(ScriptingObjectPtr wrapper)
{
    ScopedLock lock(m_ScriptObjectMutex);
    BindScriptObject(*this, m_ScriptObject, wrapper, ScriptObjectWeakness(GetRefCount()));
}
