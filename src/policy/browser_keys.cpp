#include "policy/browser_keys.h"

namespace velvane::policy {

namespace {

bool is_r(std::uint32_t k) { return k == keysym::kLowerR || k == keysym::kUpperR; }
bool is_f(std::uint32_t k) { return k == keysym::kLowerF || k == keysym::kUpperF; }
bool is_p(std::uint32_t k) { return k == keysym::kLowerP || k == keysym::kUpperP; }

}  // namespace

BrowserAction action_for_key(const KeyChord& key) {
  const std::uint32_t k = key.keysym;
  if (key.super) return BrowserAction::Pass;

  if (!key.ctrl && !key.alt && !key.shift && k == keysym::kF5) return BrowserAction::Reload;
  if (key.alt && !key.ctrl && !key.shift) {
    if (k == keysym::kLeft) return BrowserAction::Back;
    if (k == keysym::kRight) return BrowserAction::Forward;
    return BrowserAction::Pass;
  }
  if (!key.ctrl || key.alt) return BrowserAction::Pass;

  // Ctrl held, Alt not. The case of the letter follows Caps Lock as well as
  // Shift, so the Shift flag is what tells the two reloads apart.
  if (is_r(k)) return key.shift ? BrowserAction::ReloadBypassingCache : BrowserAction::Reload;
  // Plus needs Shift on most layouts; whatever produced the keysym counts.
  if (k == keysym::kPlus || k == keysym::kKpAdd) return BrowserAction::ZoomIn;
  if (key.shift) return BrowserAction::Pass;  // the service's own Ctrl+Shift shortcuts
  if (k == keysym::kEqual) return BrowserAction::ZoomIn;
  if (k == keysym::kMinus || k == keysym::kKpSubtract) return BrowserAction::ZoomOut;
  if (k == keysym::kZero) return BrowserAction::ZoomReset;
  if (is_f(k)) return BrowserAction::Find;
  if (is_p(k)) return BrowserAction::Print;
  return BrowserAction::Pass;
}

BrowserAction action_for_button(unsigned button) {
  if (button == 8) return BrowserAction::Back;
  if (button == 9) return BrowserAction::Forward;
  return BrowserAction::Pass;
}

BrowserAction action_for_scroll(bool ctrl, double delta_y) {
  if (!ctrl || delta_y == 0) return BrowserAction::Pass;
  return delta_y < 0 ? BrowserAction::ZoomIn : BrowserAction::ZoomOut;
}

bool is_paste_key(const KeyChord& key) {
  if (key.alt || key.super) return false;
  if (key.ctrl && !key.shift) return key.keysym == keysym::kLowerV || key.keysym == keysym::kUpperV;
  if (key.shift && !key.ctrl) return key.keysym == keysym::kInsert || key.keysym == keysym::kKpInsert;
  return false;
}

}  // namespace velvane::policy
