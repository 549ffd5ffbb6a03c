#pragma once

struct GlobalCallbacks;

// The image-conversion module: its three hooks do nothing.
void RegisterImageConversionModule(GlobalCallbacks& callbacks);
