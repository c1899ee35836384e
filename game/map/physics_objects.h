// The map's physics world as characters reach it: removing a character's
// physics object by id. The map's physics world does not exist yet: removals
// are counted so the callers can be checked.
#pragma once

#include <cstdint>

// Removes object id from the map's physics world (under its mutex).
void physicsRemoveObject(int32_t id);
// Removals of id since the start.
int32_t physicsRemovedCount(int32_t id);
