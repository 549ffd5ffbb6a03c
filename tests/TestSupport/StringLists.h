#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <string>
#include <vector>

// Engine string lists as standard strings, so gtest can compare and print them.
inline std::vector<std::string> Strings(const dynamic_array<core::string>& names)
{
    std::vector<std::string> out;
    for (const core::string& name : names)
        out.emplace_back(name.c_str(), name.size());
    return out;
}
