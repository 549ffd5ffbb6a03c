#pragma once

#include "Runtime/Network/AtomicRefCounter.h"
#include "Runtime/Network/CorvaWebRequestProto.h"
#include "Runtime/Network/DownloadHandler.h"
#include "Runtime/Network/HeaderHelper.h"
#include "Runtime/Network/RedirectHelper.h"
#include "Runtime/Network/ResponseHelper.h"
#include "Runtime/Network/UploadHandler.h"
#include "Runtime/SceneManager/AsyncOperation.h"

// The request over a platform transport with the engine's own helpers.
template <class Transport>
class CorvaWebRequestDefaultBase
    : public CorvaWebRequestProto<Transport, AtomicRefCounter, RedirectHelper, ResponseHelper, DownloadHandler,
                                  UploadHandler, HeaderHelper, AsyncOperation>
{
};
