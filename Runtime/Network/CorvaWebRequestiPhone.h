#pragma once

#include "Runtime/Network/CorvaWebRequestDefaultBase.h"
#include "Runtime/Network/TransportiPhone.h"

// The request over the shell's URL connection.
class CorvaWebRequestiPhone : public CorvaWebRequestDefaultBase<TransportiPhone>
{
};
