#pragma once

struct GlobalCallbacks;

// The 2D physics module's registrar for the player's module list: its
// initialise hook creates and registers the physics manager, its cleanup
// hook destroys it.
void RegisterPhysics2DModule(GlobalCallbacks& callbacks);
