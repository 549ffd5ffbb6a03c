#pragma once

#include "Runtime/Network/HeaderHelper.h"

namespace CorvaEngine
{
namespace CloudWebService
{
// A REST client's request or response headers: the web request's header
// list and its rules.
typedef HeaderHelper WebRequestRestHeaderMap;
} // namespace CloudWebService
} // namespace CorvaEngine
