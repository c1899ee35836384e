// The character spawner, kept simple: creation requests go through the
// character manager's createChr (the manager owns and deletes the character);
// removal takes a character and the characters it carries out of the
// world. The companion spawn routines make no character yet: they reserve
// nothing and report an empty list.
#pragma once

#include <cstdint>

#include "game/battle/util_handle.h"
#include "game/character/chr_cmd_create_info.h"
#include "game/character/chr_cmd_result.h"

class CChrManagerCm;

class CChrSpawner {
public:
  static constexpr int32_t kCompanionRoutines = 3;

  // A new character from the request; the empty handle when there is no
  // manager, the world is full, or the key already has a character (unless
  // the request's key flag is set or its controller kind is 7 or 8).
  static ChrHandle create(CChrManagerCm* manager, const CChrCreateInfo& info);
  // The class a request makes: another member's character (a request for the
  // other-player controller, or a member key, flag bit 7, of a member other
  // than this machine) a CChrObaseCm; an enemy chara id a CChrEnemyCm with
  // its factory sync flag set (it has no arrangement slot yet); a player or
  // party request (a member key of this machine) a CChrBaseCm; every other
  // request a CChrBase.
  static CChrBase* makeChr(const CChrCreateInfo& info);
  // The request names another member's character.
  static bool isOtherMemberRequest(const CChrCreateInfo& info);
  // The request names a player or party character of this machine: a member
  // key (flag bit 7) that is not another member's.
  static bool isOwnMemberRequest(const CChrCreateInfo& info);
  // Removes the character and the ones it carries: 0, or 66 without a manager.
  static uint8_t remove(CChrManagerCm* manager, const ChrHandle& handle);
  // Removes every listed character, last first.
  static void removeListed(CChrManagerCm* manager);
  // Companion spawn routine 1-3 for the source character into sink.
  static void spawnCompanions(int32_t routine, CChrManagerCm* manager, const ChrHandle& source,
                              ChrCreator::_IChrBuf& sink);

  // Runs of each companion routine (1-3 at 0-2), for the frame traces.
  static int32_t companionRuns[kCompanionRoutines];
};
