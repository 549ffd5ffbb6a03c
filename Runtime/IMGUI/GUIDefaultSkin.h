#pragma once

class Object;

// The built-in game skin ("GameSkin/GameSkin.guiskin", a script object),
// loaded on first request; null (reported by the resource manager) when the
// built-in resources lack it.
Object* GetDefaultSkin();
