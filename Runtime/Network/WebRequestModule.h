#pragma once

struct GlobalCallbacks;

// The web request module's registrar for the player's module list: its
// initialise hook opens the web request manager, its cleanup hook aborts
// the running requests and closes it.
void RegisterWebRequestModule(GlobalCallbacks& callbacks);
