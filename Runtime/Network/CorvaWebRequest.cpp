#include "Runtime/Network/CorvaWebRequest.h"

#include "Runtime/Network/CorvaWebRequestManager.h"

CorvaWebRequest::~CorvaWebRequest()
{
    if (CorvaWebRequestManager* manager = GetWebRequestManager())
        manager->Unregister(this);
}
