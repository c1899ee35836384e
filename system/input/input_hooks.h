// Wiring of the input modules into the application's start, frame and exit.
#pragma once

// Installs startInput, updateInput and stopInput in the application hooks.
void sysInstallInputHooks();

// Creates and starts the pad, keyboard, mouse and input-device modules.
void sysStartInput();
// One frame: keyboard, mouse, pad, then the current input device.
void sysUpdateInput();
// Stops and joins the input threads and destroys the modules.
void sysStopInput();
