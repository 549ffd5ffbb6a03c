#pragma once

#include <string>
#include <vector>

// Checks a level file against the kinds the game's level builder knows,
// through the game's own JSON reader (the scripting runtime must be
// running): unknown kinds, missing required keys, values of the wrong type,
// duplicate object or mover names, paths on unnamed objects and collectible
// areas in a level without the collectible marker. Each problem is one line
// "<file>: object <index>: <key>: <problem>" (walls and the root are named
// so too); none means the file is fit to pack.
std::vector<std::string> CheckLevelText(const std::string& fileName, const std::string& text);

// Checks that a level file holds every name its level script looks up
// (RequiredLevelNames), built in both modes, on a first play and a replay,
// as an object of the kind the script asks for. Each problem is one line
// "<file>: script <script>: <problem>" naming the missing name.
std::vector<std::string> CheckLevelScriptNames(const std::string& fileName, const std::string& script,
                                               const std::string& text);
