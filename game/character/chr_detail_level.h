// Character operations between the character and its models and motions
// that are not members: motion-list filters, attach slots and the defaults
// of the appearance (profile) record.
#pragma once

#include <cstdint>

#include "game/character/chr_appearance.h"
#include "game/character/chr_model_set.h"

class CChrBase;
struct CAttachTable;

// Removes from [first, last) every motion id the character's current model
// does not have, keeping the order; the new end.
int32_t* removeMissingMotions(int32_t* first, int32_t* last, const CChrBase& chr);
// Removes every id equal to the motion requested on layer 0; the new end.
int32_t* removeCurrentMotion(int32_t* first, int32_t* last, const CChrBase& chr);

// Starts an attach slot of kind (negative: the default kind 1, else kind + 2;
// above 3 refused) from the attach record of id; false when refused.
bool startAttachSlot(CChrAttachSlot slots[3], const float values[3], CChrModel* model, int32_t id, uint8_t value,
                     int32_t kind, CChrBase* chr);
// Binds the attach table the slots look their records up in (null: none).
void bindChrAttachSlotTable(const CAttachTable* table);
// Frees the first slot of that kind.
void resetAttachSlot(CChrAttachSlot slots[3], int32_t kind);

// The defaults of the appearance record, then the chara's graphic setting
// when the character data has one.
void initAppearanceFromCharaData(CHR_APPEARANCE_RECORD& record, uint16_t charaId);
// Recomputes the character's selection byte (missing arguments: the
// character's graphic data and the chara's graphic setting).
void refreshAppearanceSelection(CChrBase& chr, const int16_t* graphicData, const CHR_GRAPHIC_SETTING* setting);
