// The controllers of co-op play. CChrControllerOpc (kind 8) drives another
// member's character on this peer from the movement state that member
// publishes (received position, facing, flags, ladder state): it turns those
// into requests of the character's ladder, move and step-over statuses, and
// owns the character's super arts status. CChrControllerNpcCm is the NPC and
// partner controller in co-op: it switches its AI off for a character that
// follows another peer.
#pragma once

#include <cstdint>
#include <memory>

#include "game/character/chr_controller.h"

class CChrStatusMove;
class CSuperArtsCm;

class CChrControllerOpc final : public CChrControllerBase {
public:
  static constexpr int32_t kSuperArtsAnnounceInfo = 1076;
  // A received height this close to the character's keeps a climber still.
  static constexpr float kLadderStillRange = 0.25f;
  // Above this vertical speed a character that may move specially lands (state 32).
  static constexpr float kLandingVerticalSpeed = -0.65f;
  // Jump speed factors while stepping over (low and high step).
  static constexpr float kStepJumpFactorLow = 0.4f, kStepJumpFactorHigh = 0.8f;

  CChrControllerOpc();
  ~CChrControllerOpc() override;
  CChrControllerOpc(const CChrControllerOpc&) = delete;
  CChrControllerOpc& operator=(const CChrControllerOpc&) = delete;

  // The base release, then the character runs on this peer's follower set:
  // statuses 0-5, 8, 11, 13 and 15 enabled, every other id up to 32
  // disabled; the move status takes mode 1 and its sub-statuses lose bit 0.
  void release() override;
  // The per-frame step: received flags and facing into ladder, move and
  // step-over requests; then the super arts status's step. Nothing unless
  // the attached character resolves and is synchronised.
  void update(CChrBase& chr) override;
  // Clears event request 1 and a fall in progress, then the base.
  void endControl(CChrBase& chr) override;
  // Speed 0 chooses the default (see the jump constants); the character
  // jumps and the move status is asked for state 28.
  void jump(CChrBase& chr, float speed) override;
  void requestAirborneState(CChrBase& chr) override;
  // The move status's locomotion state from the received flags: 15 while
  // in states 15-20, 1 running, 8 walking, 0 standing, 255 when the
  // character may not act at all.
  void requestLocomotion(CChrBase& chr) override;
  // Synchronised and moving by its received flags or its own move.
  bool isMoveDriven() const override;
  // The received flags say moving without running.
  bool isWalkOnly() const override;
  // Begins the super arts status for the character (announce posts info 1076).
  bool checkSuperArts(bool announce) override;
  // While the super arts status is idle, requests (0, 3); true when accepted.
  bool startSuperArts() override;
  bool isSuperArtsActive() const override;

  CSuperArtsCm* superArts() const { return m_superArts.get(); }

  // Status ids the follower set keeps enabled (bit n: status n).
  static constexpr uint64_t kFollowerStatuses =
      (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 8) | (1u << 11) | (1u << 13) |
      (1u << 15);

private:
  // The attached character when it resolves and is synchronised, with its
  // received state (zeros when it keeps none).
  CChrBase* followed(CChrReceivedMove* out) const;
  void requestLocomotionOf(CChrBase& chr, bool moving, bool running);

  std::unique_ptr<CSuperArtsCm> m_superArts;
};

// The NPC and partner controller in co-op.
class CChrControllerNpcCm final : public CChrControllerNpc {
public:
  // In a co-op session, 0 for a synchronised replica that takes part in sync
  // now; otherwise the stored value.
  int32_t isAiEnabled() const override;
  // The order handle goes to the NPC order (value -1) and then to the
  // character; true.
  bool takeOrder(const ChrHandle& handle, int32_t argument);
  // An order with an empty handle; the character hears it was cleared.
  void clearOrder(int32_t argument);
};

// The move status of chr when it is the ordinary move status, else null.
CChrStatusMove* findMoveStatus(const CChrBase& chr);
