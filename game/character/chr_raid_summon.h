// The raid command maker key of a character: outside a co-op session kind 1
// and the character's team id; in a session kind 2 and the member index of
// the machine that drives the character (its peer index when networked,
// else this machine's).
#pragma once

#include "game/online/raid_command_mng.h"

class CChrBase;

class CRaidCommandUniqueMakerChrBase final : public IRaidCommandUniqueMakerBase {
public:
  explicit CRaidCommandUniqueMakerChrBase(const CChrBase& chr) : chr(chr) {}
  RaidCommandKey* makeKey(RaidCommandKey* out) const override;
  const CChrBase& chr;
};
