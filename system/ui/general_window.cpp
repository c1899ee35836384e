#include "system/ui/general_window.h"

#include <new>

namespace {
std::vector<GeneralWindowShow> g_shown;
} // namespace

CGeneralWindow* createGeneralWindow(int32_t kind, int32_t layer) {
  CGeneralWindow* window = new (std::nothrow) CGeneralWindow();
  if (window != nullptr) {
    window->kind = kind;
    window->layer = layer;
  }
  return window;
}

void destroyGeneralWindow(CGeneralWindow* window) { delete window; }

void showGeneralWindow(CGeneralWindow* window, int32_t titleMessageId, const std::string& text) {
  if (window == nullptr)
    return;
  window->titleMessageId = titleMessageId;
  window->text = text;
  g_shown.push_back({window->kind, window->layer, titleMessageId, text});
  // Nothing draws the window: it is confirmed on the frame it opens.
  window->state = CGeneralWindow::kStateClosed;
}

std::vector<GeneralWindowShow> shownGeneralWindows() { return g_shown; }
void clearShownGeneralWindows() { g_shown.clear(); }
