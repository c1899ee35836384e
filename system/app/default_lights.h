// The scene's default light set: one main light in slot id 0, the extra
// lights 1 to 4 off and the default ambient colour. Which of the two stored
// main-light descriptions is used follows the main-light choice of the render
// layer (the inverse of graphics setting 12).
#pragma once

class sysLightSet;
struct sysLightDesc;

// Makes the override set current when one is installed; writes slot id 0 of the
// default set from the chosen main light, switches ids 1 to 4 off, writes the
// ambient colour and publishes the set. Nothing without a default set.
void sysLightResetDefaults();
// Releases any previous default set, creates a new one, makes it the default,
// current and override set, and resets it. Installs the reset as the render
// layer's reset hook.
void sysLightCreateDefaults();
// Clears the override and destroys the default set.
void sysLightReleaseDefaults();
// Writes slot id 64 of the auxiliary set, when one exists, from the chosen main
// light and its ambient colour from the defaults.
void sysLightUpdateAuxiliary();

sysLightSet* sysLightGetDefaultSet();
sysLightSet* sysLightGetOverrideSet();
void sysLightSetOverrideSet(sysLightSet* set);
sysLightSet* sysLightGetAuxiliarySet();
void sysLightSetAuxiliarySet(sysLightSet* set);

// The two stored main-light descriptions: 0 the first kind (point), 1 the second (directional).
sysLightDesc& sysLightMainDesc(int which);
// The default ambient colour (0.2, 0.2, 0.2 at load).
float* sysLightDefaultAmbient();
