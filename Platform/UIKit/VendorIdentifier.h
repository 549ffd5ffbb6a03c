#pragma once

// The identifier for vendor: an upper-case UUID made on the first run and
// kept in the file "VendorIdentifier" of the Library folder, so that every
// later run answers the same.

#include <string>

namespace uikit
{
// The identifier kept in the folder, made and stored there when it holds
// none (or a file that is no UUID). When it cannot be stored the new
// identifier is still answered, with a warning: the next run gets another.
std::string VendorIdentifierIn(const std::string& folder);
// VendorIdentifierIn the Library folder (see AppFolders.h).
std::string IdentifierForVendor();

// A new random (version 4) UUID, upper case.
std::string MakeUUIDString();
bool IsUUIDString(const std::string& text);
} // namespace uikit
