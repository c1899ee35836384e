// Frame-wide values the character manager's per-frame upkeep keeps for the
// rest of the game.
#pragma once

// Set while a character stands close to the camera and the frame renderer
// has load to spare: the renderer draws one extra pass then.
extern bool chrProximityRenderFlag;
