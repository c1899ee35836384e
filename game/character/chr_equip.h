// The equipment loader: fills a character's 8 part entries from its progress
// record's equipped unique numbers. The character data installs the full
// loader; the default one copies each owned item (store mask 139) and
// empties the slots without one. Also the item-use blocks isItemUsable asks.
#pragma once

#include <cstdint>

class CChrBase;
struct ITEM_DATA;

// What a character hands its equipment loader.
struct ChrEquipmentLoadArgs {
  CChrBase* chr = nullptr;  // the character (and its random source)
  uint16_t charaId = 0;
  // The progress record's 8 equipped unique numbers; null while a save dummy
  // stands in for the chara.
  const uint32_t* uniqueNumbers = nullptr;
  // The 16 bytes after the first 4 of the model parameter record, when there is one.
  const uint8_t* modelBlock = nullptr;
  bool hasModelBlock = false;
  bool humanoidKind1 = false;  // humanoid of parameter setting kind 1
  bool alwaysActive = false;
  bool flag = false;           // the caller's flag
};
// Fills out[0..7]; true when any slot got an item.
using ChrEquipmentLoader = bool (*)(const ChrEquipmentLoadArgs& args, ITEM_DATA* out);
// Installs a loader (null: the default).
void setChrEquipmentLoader(ChrEquipmentLoader loader);
bool loadChrEquipment(const ChrEquipmentLoadArgs& args, ITEM_DATA* out);

// The blocks on item use: the progress block's blocking byte (items of buff
// kind 9 other than type 137 wait while it is set) and the global item block
// (items of buff kind 10). Set by the game main, read by characters.
struct ChrItemUseBlocks {
  uint8_t progressBlocking = 0;
  uint8_t globalItemBlock = 0;
};
ChrItemUseBlocks& chrItemUseBlocks();

// The palette slot code of a skill input code (61-64, 69-72, 77-80, 85-88,
// 112-115); -1 for any other code.
int32_t paletteSlotCodeOfInput(int32_t inputCode);
