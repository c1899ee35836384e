// The shape fillers of hit windows. Opening a window calls them on the
// object's own window; the AI's hazard code calls them on shape records of
// its own. Each asks the object which character the selector names: a
// selector that is understood but names no character fails (nothing
// written). Lengths are scaled by the object's scale; the marked values pass
// through its skill revision while it is action-restricted.
#pragma once

#include <cstdint>

#include "game/battle/hit_data.h"

class CAtkObjBase;

bool setHitShapeBox(CAtkObjBase* object, ATTACK_HIT_DATA* shape, float side, float forward, float length,
                    float width, int32_t yawOffset, float top, float bottom, uint32_t selector);
bool setHitShapeFan(CAtkObjBase* object, ATTACK_HIT_DATA* shape, int32_t centreYaw, float centreDistance,
                    float radius, int32_t opening, float top, float bottom, int32_t yawOffset, uint32_t selector);
bool setHitShapeRing(CAtkObjBase* object, ATTACK_HIT_DATA* shape, float centreDistance, int32_t centreYaw,
                     float outer, float inner, float top, float bottom, uint32_t selector);
