#pragma once

// Installs the scripting layer's answers to the component rules
// (IComponentScripting), to loading (ScriptingLoadInterface), to the
// player's start-up and shutdown (the execution-order table and the
// behaviours' teardown) and to instantiation (a cloned script component
// takes its source's script). Once the managed runtime runs.
void InstallScriptingInterfaces();
