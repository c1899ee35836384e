#include "system/media/movie_player.h"

namespace {
CMoviePlayer* g_player = nullptr;
} // namespace

CMoviePlayer::CMoviePlayer() = default;

CMoviePlayer::~CMoviePlayer() {
  if (g_player == this) {
    g_player = nullptr;
  }
}

void CMoviePlayer::run(MTCB* block) {
  while ((block->flags & kMtStopRequested) == 0) {
    ++m_rounds;
    MtWait(1);
  }
}

bool CMoviePlayer::startTask() { return start("MoviePlayer", 4096, 128); }

void CMoviePlayer::markForDeletion() { requestStop(false); }

CMoviePlayer* CMoviePlayer::getInstance() { return g_player; }
void CMoviePlayer::setInstance(CMoviePlayer* player) { g_player = player; }
