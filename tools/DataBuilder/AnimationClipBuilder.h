#pragma once

#include <string>
#include <vector>

class BuildObjects;
class ContentAssets;

// The game's legacy animation clips: every Content/Animations/<Name>.json,
// registered as the clip "Animations/<Name>" in the order of the names.
//
//     {"wrapMode": "once", "curves": [
//       {"path": "Roll", "property": "position", "keys": [[0, 0, 0, 0], [60, 0, 1200, 0]]}
//     ]}
//
// A curve is the local position of the object at the path (below the
// animated object; "" is the object itself), keys [time, x, y, z] in time
// order joined by straight lines; or a stored float or bool field of a
// script component there, {"path", "script": "PointerPanel", "field":
// "handAlpha", "keys": [[time, value], ...]}: a float's keys joined by
// straight lines, a bool's held until the next (0 false). The script asset
// of such a class is registered as "Scripts/<Class>", written with the clip.
// A folder without clips builds none. False, with every fault
// ("Animations/<Name>.json: curve 2: <reason>"), when a file is refused;
// nothing of a refused file is registered.
bool BuildAnimations(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                     std::vector<std::string>& errors);
