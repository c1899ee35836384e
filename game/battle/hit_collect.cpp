#include "game/battle/atk_obj_base.h"
const CAtkObjBase* CAtkObjBase::findShapeBase(uint16_t) const { return this; }
void CAtkObjBase::processHitWindow(ATTACK_HIT_DATA*, float) {}
