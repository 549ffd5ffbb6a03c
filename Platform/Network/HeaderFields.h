#pragma once

#include <string>
#include <utility>
#include <vector>

namespace network
{
// Header fields as (name, value) pairs in order.
typedef std::vector<std::pair<std::string, std::string>> HeaderFields;
} // namespace network
