#pragma once

#include "Runtime/Network/CorvaWebRequestiPhone.h"

// A web request of the engine; made by the web request manager, which
// keeps it in its list of live requests until it is destroyed.
class CorvaWebRequest : public CorvaWebRequestiPhone
{
public:
    ~CorvaWebRequest() override;
};
