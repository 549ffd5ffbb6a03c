#pragma once

// The GameCenter module's GameKit side: the internal calls' algorithms over
// the GameKit classes registered under their names (see
// Platform/GameKit/GameKit.h), and the local game-services stand-in that
// the process registers under those names (Platform/GameKit/GameKitClasses.h).

#include "Platform/GameKit/GameKitClasses.h"
#include "Runtime/Platform/iOS/GameCenter.h"

#include <string>

// The system user's name: the first comma field of the password entry's full
// name, else the login name, else "Player".
std::string SystemUserAlias();

// The stand-in as the process runs it: the Library folder's store, the
// bundle's descriptions, the system user and the preferred language.
gamekit::StandInSettings DefaultStandInSettings();

// Unless CORVA_GAMEKIT is "off" (then the device has no GameCenter): starts
// the stand-in, which registers its GameKit classes. ShutdownGameKitGameCenter
// stops its thread at exit, dropping the answers still waiting, and lets the
// local user's image go.
void InstallGameKitGameCenter();
void ShutdownGameKitGameCenter();

// What the module keeps of GameKit's answers, forgotten (main thread).
void ResetGameCenterModuleState();
