// Bond categories, bond gauges, friend points and friend ranks of the
// characters' progress records.
//
// Bond categories: a character belongs to category A and category B (0-23),
// the parameter record's bytes 49 and 50 unless the progress record overrides
// them (bytes 260 and 261; 255 = take the parameter's, which may itself be
// 255 = none). Each line has two gauges of 0-10000; gauge 1 is in use while
// the record overrides the category, gauge 0 otherwise. A gauge never
// exceeds the cap that the companion bond level gives; reaching 10000 with
// marking completes the category (the record's own 24-bit mask and the
// game-wide mask of the line).
//
// Friend points (0-9999, the progress record's i16 at 236) map to a friend
// rank through "friend_rank.dat": an OFS3 container of u32 threshold sections
// (0 general, 1 for category B 13, 2 for 14) or one plain u32 array.
//
// Listeners are plain function lists of at most 4 entries, called in
// registration order; a fifth registration is skipped. Game-main thread.
#pragma once

#include <cstdint>

#include "game/battle/change_hooks.h"
#include "game/character/chr_bond_hooks.h"
#include "game/character/chr_progress_data.h"

class CChrBase;

// ---- What the bonds read of modules outside the character records ------------

// A null member answers as noted.
struct ChrBondLinks {
  // The companion bond level of a chara id (null: 0, no bond yet).
  float (*getBondLevel)(uint16_t charaId) = nullptr;
  // The character's revision of a friend-point gain: kind 1 or 2 the main
  // character's profile-kind bonus (abilities 156/157, or 178), kind 0 the
  // target's own bonus (ability 178). Null: the gain unchanged.
  float (*reviseFriendGain)(const CChrBase* chr, int32_t kind, float gain) = nullptr;
  // A temporary character built from a chara id's data, and its deletion
  // (null: none can be built, the target's own bonus is skipped).
  CChrBase* (*createTemporaryChr)(uint16_t charaId) = nullptr;
  void (*deleteTemporaryChr)(CChrBase* chr) = nullptr;
  // The friend-rank achievement check of a character (null: nothing).
  void (*checkFriendRankAchievement)(uint16_t charaId) = nullptr;
  // Queues achievement n on the trophy queue (null: nothing).
  void (*requestTrophyUnlock)(int32_t n) = nullptr;
};
void setChrBondLinks(const ChrBondLinks& links);
const ChrBondLinks& chrBondLinks();

// ---- Bond categories and gauges ------------------------------------------------

// The game-wide completion masks of lines A and B (bits 0-23 used). They
// belong to the game progress block; kept here as a named field until the
// save layout gives them their place. Cleared by the new-game reset.
struct ChrBondCompletionMasks {
  uint64_t lineA = 0;
  uint64_t lineB = 0;
};
ChrBondCompletionMasks& chrBondCompletionMasks();

constexpr uint8_t kChrNoBondCategory = 255;
constexpr int32_t kChrBondGaugeFull = 10000;

// Category A (sub-category) and B of a record: the override, else the
// parameter's byte; 255 when neither (or without a record).
uint8_t getChrSubCategory(const CHR_PROGRESS_DATA* record);
uint8_t getChrCategory(const CHR_PROGRESS_DATA* record);
// Gauge n (0 or 1) of a line; 0 for other n or without a category.
int32_t getChrBondGaugeA(const CHR_PROGRESS_DATA* record, int32_t n);
int32_t getChrBondGaugeB(const CHR_PROGRESS_DATA* record, int32_t n);
// The gauge in use of a chara id's record (0 without one).
int32_t getChrBondGaugeAById(uint16_t charaId);
int32_t getChrBondGaugeBById(uint16_t charaId);
// The larger gauge of the line (the first on a tie); 0 without a category.
int32_t getChrBondGaugeAMax(const CHR_PROGRESS_DATA* record);
int32_t getChrBondGaugeBMax(const CHR_PROGRESS_DATA* record);
// Stores value in gauge n, clamped to the record's cap (0 when the cap is
// not positive); with mark, a stored 10000 completes the category. The
// gauge listeners hear of a changed value.
void setChrBondGaugeA(CHR_PROGRESS_DATA* record, int32_t n, int32_t value, bool mark);
void setChrBondGaugeB(CHR_PROGRESS_DATA* record, int32_t n, int32_t value, bool mark);
// Both gauges of a line, without marking.
void setChrBondGaugesA(CHR_PROGRESS_DATA* record, int32_t value);
void setChrBondGaugesB(CHR_PROGRESS_DATA* record, int32_t value);
// The gauge in use + delta, with marking.
void addChrBondGaugeA(uint16_t charaId, int32_t delta);
void addChrBondGaugeB(uint16_t charaId, int32_t delta);
// Changes the override (the parameter's own category resets it to 255) and
// carries the gauges over; *changed (when given) tells a non-main character
// with a positive gauge in use. Categories outside 0-23 do nothing.
void setChrBondCategoryA(CHR_PROGRESS_DATA* record, int32_t category, bool* changed);
void setChrBondCategoryB(CHR_PROGRESS_DATA* record, int32_t category, bool* changed);
// Bit (category) of the record's own mask; false without a category 0-23.
bool isChrCategoryABondComplete(uint16_t charaId);
bool isChrCategoryBBondComplete(uint16_t charaId);
// The categories whose bit is set in the game-wide mask of line 0 (A) or 1
// (B), ascending, at most capacity; 0 for another line, null out or a
// capacity of 0 or less.
int32_t listBondCompleteCategories(int32_t line, uint8_t* out, int32_t capacity);

// ---- Friend points and friend rank ---------------------------------------------

// A character's friend rank changed (chara id, old rank, new rank).
using FriendRankHook = void (*)(uint16_t charaId, int32_t oldRank, int32_t newRank);
TChangeHookTable<FriendRankHook>& friendRankHooks();

constexpr int32_t kChrFriendPointsMax = 9999;

// The rank count of a section: 0 without the table; size / 4 of a plain
// table (section 0 only); the section's byte size / 4 of an OFS3 container;
// -1 when the container does not parse.
int32_t getFriendRankCount(int32_t section = 0);
// The threshold of min(rank, count - 1); 0 when the section has no ranks.
uint32_t getFriendRankThreshold(int32_t rank, int32_t section = 0);
// 0 for rank 0 or less, else getFriendRankThreshold.
uint32_t getFriendRankThresholdClamped(int32_t rank, int32_t section = 0);
// The highest rank whose threshold the points reach; 0 for negative points
// or when none does.
int32_t calcFriendRankFromPoints(int32_t points, int32_t section = 0);
// The section of a bond category B: 1 for 13, 2 for 14, else 0.
int32_t friendRankSectionOfCategory(uint8_t categoryB);

// The record's (or the chara id's record's) points; the parameter byte 26
// without a record; 0 without either.
int32_t getChrFriendPoints(uint16_t charaId, const CHR_PROGRESS_DATA* record);
// The rank of those points in the section of the character's category B.
int32_t calcChrFriendRank(uint16_t charaId, const CHR_PROGRESS_DATA* record);
// Stores the points (0-9999); the listeners hear of a rank change.
void setChrFriendPoints(uint16_t charaId, int32_t points);
// As setChrFriendPoints, keeping chara id 50 below rank 2 under progress flag 8.
void setChrFriendPointsCapped(uint16_t charaId, int32_t points);
// The points of a rank (section 0); 0 points for rank 0 or less.
void setChrFriendRank(uint16_t charaId, int32_t rank);
// Grants a gain with the ability bonuses of the main character and the
// target; a positive grant posts the server event, runs the achievement
// checks and adds to counter 246. Returns the points granted.
int32_t giveChrFriendPoints(uint16_t charaId, int32_t gain);
// The progress records above chara id 100 whose friend rank is 2 or more.
int32_t countFriendRankTwoRecords();
