#include "Runtime/Network/UploadHandler.h"

#include "Runtime/Network/ScriptObjectBinding.h"

void UploadHandler::Release()
{
    if (m_RefCount.Release() == 0)
        CORVA_DELETE(this, kMemWebRequest);
}

void UploadHandler::SetScriptObject(ScriptingObjectPtr wrapper)
{
    BindScriptObject(*this, m_ScriptObject, wrapper);
}
