// An owner with three member characters, built in code: members 0 and 1 in
// group 0 (break reactions 1 and 2), member 2 in group 1 and required. Group
// 0's record reacts with code 3 when the whole group is down. Every member
// has 100 of 100 HP, a live owner link and its index; info messages posted
// about characters are recorded.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/info_message.h"
#include "game/data/testsupport/limit_report_capture.h"

// A self-held character with its own zeroed parameter record.
class CMemberTestChr : public CSelfHeldTestChr {
public:
  explicit CMemberTestChr(uint16_t charaId) : CSelfHeldTestChr(charaId) {
    std::memset(settingRecord.bytes, 0, sizeof settingRecord.bytes);
    setting = &settingRecord;
    param.param.hpMax = 100;
    param.param.hp = 100;
    param.param.level = 1;
  }
  CHR_PARAM_SETTING settingRecord;
};

inline ChrHandle handleOf(const CChrBase& chr) { return ChrHandle{chr.holderCell, {chr.serial}}; }

struct PostedInfo {
  int32_t id;
  int32_t first;
  int32_t second;
};

class MembersFixture : public LimitReportCapture {
protected:
  static constexpr uint16_t kOwnerChara = 50;

  void SetUp() override {
    LimitReportCapture::SetUp();
    posts().clear();
    chrGameView().postInfoMessage = recordPost;
    m_members.clear();
    m_owner = std::make_unique<CMemberTestChr>(kOwnerChara);
    CHR_PARAM_SETTING& record = m_owner->settingRecord;
    const struct {
      int8_t group;
      uint8_t reaction, required;
    } defs[3] = {{0, 1, 0}, {0, 2, 0}, {1, 0, 1}};
    for (int32_t i = 0; i < 3; ++i) {
      CChrBase::MemberEntry e;
      e.present = 1;
      e.group = defs[i].group;
      e.breakReaction = defs[i].reaction;
      e.required = defs[i].required;
      std::memcpy(record.bytes + CHR_PARAM_SETTING::kEntryOffset + i * CHR_PARAM_SETTING::kEntrySize, &e, sizeof e);
    }
    for (int32_t i = 3; i < 8; ++i) {
      const CChrBase::MemberEntry unused;
      std::memcpy(record.bytes + CHR_PARAM_SETTING::kEntryOffset + i * CHR_PARAM_SETTING::kEntrySize, &unused,
                  sizeof unused);
    }
    record.bytes[596] = 3;  // group 0's reaction
    m_owner->setParamRecord(&record);
    for (int32_t i = 0; i < 3; ++i) {
      m_members.push_back(std::make_unique<CMemberTestChr>(static_cast<uint16_t>(kOwnerChara + 1 + i)));
      CMemberTestChr& m = *m_members.back();
      CChrBase::attachToOwner(&m, m_owner.get(), &m_owner->memberEntries[i], i);
      m_owner->children[i] = handleOf(m);
    }
  }
  void TearDown() override {
    chrGameView().postInfoMessage = nullptr;
    LimitReportCapture::TearDown();
  }

  CMemberTestChr& owner() { return *m_owner; }
  CMemberTestChr& member(int32_t i) { return *m_members[static_cast<size_t>(i)]; }

  static std::vector<PostedInfo>& posts() {
    static std::vector<PostedInfo> list;
    return list;
  }
  static int32_t countPosts(int32_t id) {
    int32_t n = 0;
    for (const PostedInfo& p : posts())
      n += p.id == id ? 1 : 0;
    return n;
  }

private:
  static int32_t recordPost(int32_t infoId, const InfoMsgValues* values, const CChrBase*, int32_t, int32_t) {
    posts().push_back({infoId, values != nullptr ? values->values[0] : 0, values != nullptr ? values->values[1] : 0});
    return 0;
  }

  std::unique_ptr<CMemberTestChr> m_owner;
  std::vector<std::unique_ptr<CMemberTestChr>> m_members;
};
