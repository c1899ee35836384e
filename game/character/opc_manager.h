// The characters of the other co-op members: for each other member (indexed
// by its index among the other members, 0-2) the character it operates and
// its partner. The manager creates and removes them through character
// commands when a member's published record names other characters, swaps
// them when the member switches which of the two it operates, and answers
// which local character belongs to a member.
//
// A slot answers its character only while that character has a chara id and
// its owner index is the asked member. A removed character leaves its slot
// through the removal listener, so no slot keeps one. While the active flag
// is 0 the manager still writes the members' records into the shared state
// but creates, removes and swaps nothing; a refused creation leaves the slot
// empty and the next record compares again.
//
// Threads: the game thread; the shared-state writes hold the member lock.
#pragma once

#include <cstdint>

#include "game/battle/chr_reject_listener.h"

class CChrBase;

class COpcManager {
public:
  static constexpr int32_t kOthers = 3;
  // Sizes of the two parts of a member's published record.
  static constexpr uint32_t kOperatedPartSize = 184, kPartnerPartSize = 680;
  // Where the operated part lands in the member's peer record.
  static constexpr uint32_t kOperatedPartOffset = 20;
  // Creation and removal command flags.
  static constexpr uint8_t kCreateFlags = 7, kRemoveFlags = 6;
  static constexpr uint8_t kKeyFlagsMember = 0x80;

  // Flags of the comparison between the slots and a record.
  static constexpr uint32_t kOperatedChanged = 1, kPartnerChanged = 2, kOperatedIsPartner = 4,
                            kPartnerIsOperated = 8;

  COpcManager();
  // Removes every character (operated 2, 1, 0, then the partners) and
  // detaches the removal listener.
  ~COpcManager();
  COpcManager(const COpcManager&) = delete;
  COpcManager& operator=(const COpcManager&) = delete;

  // The world's manager, or null; install answers the previous one.
  static COpcManager* instance();
  static COpcManager* install(COpcManager* manager);

  // The local player's character for the local index (when it has a chara
  // id and that owner index), the member's operated character otherwise;
  // null for an index that names no member.
  CChrBase* findChrOfMember(int32_t member) const;
  CChrBase* getOperatedChr(int32_t member) const;
  CChrBase* getPartnerChr(int32_t member) const;
  // Appends to out (count, capacity) the local party's characters without a
  // player controller (local index) or the member's partner; true when the
  // list is not empty afterwards (another member: when the partner exists).
  bool collectMemberPartners(int32_t member, CChrBase** out, int32_t* count, int32_t capacity) const;

  // Writes the member's published parts into the shared state and, while
  // active, swaps, creates or removes its characters to match them.
  // operatedPart holds 184 bytes, partnerPart 680.
  void applyMemberRecord(int32_t member, const uint8_t* operatedPart, const uint8_t* partnerPart);
  // A new character from the member's peer record; null on failure (the
  // partner also when the record names none).
  CChrBase* createOperatedChr(int32_t member);
  CChrBase* createPartnerChr(int32_t member);
  void removeOperatedChr(CChrBase* chr);
  void removePartnerChr(CChrBase* chr);
  // Exchanges the operated and the partner character of other-index slot.
  void swapChrs(int32_t otherIndex);
  // A new partner from the peer record with the member's profile, the old
  // one removed; the new partner (null when none was made).
  CChrBase* replacePartnerChr(int32_t member);
  // Removal listener: clears the first slot of each group holding chr.
  void onChrRemoved(CChrBase* chr, int16_t value);
  // Gives bits to all six characters when they differ from the stored value.
  void setDisplayMode(uint8_t bits);
  // Removes every character: operated 2, 1, 0, then the partners.
  void removeAll();

  CChrBase* operatedChrs[kOthers] = {};
  CChrBase* partnerChrs[kOthers] = {};
  uint8_t active = 1;
  uint8_t displayMode = 1;

private:
  CChrBase* slotChr(CChrBase* const* group, int32_t member) const;
  CChrBase* createChr(int32_t member, bool partner);
  void removeChr(CChrBase* chr, CChrBase** group);

  TChrRejectListenerNode m_listener;
};
