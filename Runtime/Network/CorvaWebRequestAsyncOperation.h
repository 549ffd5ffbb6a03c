#pragma once

#include "Runtime/SceneManager/AsyncOperation.h"

class CorvaWebRequest;

// What scripts wait on for a started request; holds one reference of it.
// Create with CORVA_NEW under kMemWebRequest.
class CorvaWebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit CorvaWebRequestAsyncOperation(CorvaWebRequest* request);
    ~CorvaWebRequestAsyncOperation() override;

    bool IsDone() const override;
    // The handlers' progress averaged, 1 once done.
    float GetProgress() const override;

    CorvaWebRequest* GetRequest() const { return m_Request; }

private:
    CorvaWebRequest* m_Request;
};
