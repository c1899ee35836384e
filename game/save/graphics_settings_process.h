// The persistence layer's graphics settings services: applying the 24-byte
// record through the application's display operations, fitting its window
// size to the screen, and saving "GRPCFG.BIN" when the settings changed.
#pragma once

#include <cstdint>

#include "system/media/graphics_settings.h"

// Applies the record through the application's display operations (render
// size, window mode, fullscreen, letterboxing, vsync, render-target size, the
// scene's render options), keeps it as the applied record and sets the display
// option. Nothing happens without an application object.
void applyGraphicsSettings(const sysGraphicsSettings& settings);
// When the record's window size does not fit the screen, shrinks it to the
// largest listed display mode that does (by area; the size is kept when none does).
void fitGraphicsSettings(sysGraphicsSettings* settings);
// Reads and clears the graphics-settings-changed flag; when it was raised,
// takes the application's current window state into the applied record and,
// when that differs from the previous copy, saves it and makes it the previous
// copy. Returns whether a save ran and succeeded.
bool processGraphicsSettings();

// The applied record (the defaults until something is applied).
const sysGraphicsSettings& appliedGraphicsSettings();
// Clears the copy of the previously applied settings, so that the next
// comparison sees the applied record as changed.
void resetPreviousGraphicsSettings();
const sysGraphicsSettings& previousGraphicsSettings();
// The boolean display option the settings write (true at start): the field
// rendering option, on when exactly 1.
bool graphicsDisplayOption();

// The graphics-settings-changed flag (raised by the application object).
void raiseGraphicsSettingsChanged();
bool graphicsSettingsChanged();

// Where the record is stored: "GRPCFG.BIN" through the local user file. The
// application wires these; until it does a save and a load fail.
struct GraphicsSettingsStore {
  bool (*load)(sysGraphicsSettings* settings) = nullptr;
  bool (*save)(const sysGraphicsSettings& settings) = nullptr;
};
void setGraphicsSettingsStore(const GraphicsSettingsStore& store);
// Loads through the installed store; false without one or when it fails.
bool loadGraphicsSettingsRecord(sysGraphicsSettings* settings);

// The graphics settings process: a micro-thread of the main list that runs
// processGraphicsSettings once per frame until stopped.
bool startGraphicsSettingsProcess();
void stopGraphicsSettingsProcess();
