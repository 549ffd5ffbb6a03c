#pragma once

#include "Game/Scripts/Data/JsonReader.h"

#include <filesystem>
#include <string>
#include <vector>

// The list under listKey in the root object of a content file (file is
// relative to the content folder); null, with the reason after the file's
// name, when the file cannot be read, holds no JSON object or has no such
// list.
Game::JsonList* ReadContentList(const std::string& contentFolder, const char* file, const char* listKey,
                                std::vector<std::string>& errors);

// The ".json" files of the content folder's sub-folder, sorted by path;
// none when the sub-folder is missing.
std::vector<std::filesystem::path> ContentJsonFiles(const std::string& contentFolder, const char* folder);
