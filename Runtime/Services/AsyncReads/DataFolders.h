#pragma once

#include "Runtime/Core/Containers/String.h"

// The application's folders.

// "Data" in the application's data folder.
core::string GetDataFolder();
// The relative folder of the downloaded-bundle cache.
core::string GetSharedFolder();
// The app's documents folder, created when missing; empty when the app shell
// reports none or it cannot be created.
core::string GetPersistentDataPath();
// The same over the app's caches folder.
core::string GetTemporaryCachePath();

// The rule of the two above for a given folder (null for none).
core::string ExistingOrCreatedFolder(const char* folder);
