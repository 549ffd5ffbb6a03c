#pragma once

#include <string>

// Builds "<data folder>/GameKitDescriptions.json" from the authored
// descriptions file, refusing what the game services must not ship (empty or
// repeated identifiers, points outside 0-100, texts without English, images
// outside their folder); each description's PNG is copied from beside the
// authored file to the same relative path beside the built one. False with
// the reason in error; nothing is written then.
bool WriteGameKitDescriptions(const std::string& sourcePath, const std::string& dataFolder, std::string& error);
