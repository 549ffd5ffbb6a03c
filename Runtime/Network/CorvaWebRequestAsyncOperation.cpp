#include "Runtime/Network/CorvaWebRequestAsyncOperation.h"

#include "Runtime/Network/CorvaWebRequest.h"

#include <algorithm>

CorvaWebRequestAsyncOperation::CorvaWebRequestAsyncOperation(CorvaWebRequest* request)
    : AsyncOperation(kMemWebRequest), m_Request(request)
{
    m_Request->AddRef();
}

CorvaWebRequestAsyncOperation::~CorvaWebRequestAsyncOperation()
{
    m_Request->Release();
}

bool CorvaWebRequestAsyncOperation::IsDone() const
{
    return m_Request->IsDone();
}

float CorvaWebRequestAsyncOperation::GetProgress() const
{
    if (m_Request->IsDone())
        return 1.0f;
    float sum = 0.0f;
    int handlers = 0;
    if (m_Request->GetUploadHandler() != nullptr)
    {
        sum += m_Request->GetUploadProgress();
        ++handlers;
    }
    if (m_Request->GetDownloadHandler() != nullptr)
    {
        sum += m_Request->GetDownloadProgress();
        ++handlers;
    }
    if (handlers == 0)
        return 0.0f;
    return std::clamp(sum / static_cast<float>(handlers), 0.0f, 1.0f);
}
