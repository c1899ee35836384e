// The attach binding of a member character to its owner: fills the member
// link's two binding pointers from the attach record (its point and bone
// entry; both null for an empty record). The game can refuse bindings (a
// world being torn down, tests), in which case nothing is written.
#pragma once

#include "game/battle/attach_table.h"
#include "game/battle/util_handle.h"

// Binds; false (binding untouched) while refusals are on.
bool bindMemberAttach(const void* binding[2], const ChrHandle& owner, const CAttachData& data);
// Turns refusals on or off (default off). Not while frames run.
void setMemberAttachRefusal(bool refuse);
