#pragma once

#include <string>
#include <vector>

// What a level script looks a name up as: any built object or its position,
// a named area (a player area), a yellow zone or a listener.
enum class LevelNameUse
{
    Object,
    Point,
    Area,
    Zone,
    Listener,
};

struct RequiredLevelName
{
    std::string name;
    LevelNameUse use;
};

// The names the level script class looks up in its level file at Begin;
// empty for a script that looks none up (the plain level among them).
std::vector<RequiredLevelName> RequiredLevelNames(const std::string& script);

// The level kind a use needs ("NamedArea"), or null when any kind that
// registers its name will do.
const char* RequiredKind(LevelNameUse use);
// "area", "listener", ... for messages.
const char* UseName(LevelNameUse use);
