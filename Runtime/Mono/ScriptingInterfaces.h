#pragma once

// Installs the scripting layer's answers to the component rules
// (IComponentScripting), to loading (ScriptingLoadInterface), to the
// player's start-up and shutdown (the execution-order table and the
// behaviours' teardown), to instantiation (a cloned script component
// takes its source's script), to the delivery of messages that native code
// queues for scripts and to rect transforms' driven-property notice. Once the
// managed runtime runs.
void InstallScriptingInterfaces();
