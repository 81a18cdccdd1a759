#pragma once

#include <cstdint>

namespace velvane::policy {

// What the window does itself with a key, mouse button or wheel event before
// the page sees it. `Pass` leaves the event to the page untouched.
enum class BrowserAction {
  Pass,
  Reload,
  ReloadBypassingCache,
  Back,
  Forward,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Find,
  Print,
};

// X keysym values (GDK keyvals are the same numbers) of the keys looked at.
namespace keysym {
inline constexpr std::uint32_t kPlus = 0x2b;
inline constexpr std::uint32_t kMinus = 0x2d;
inline constexpr std::uint32_t kZero = 0x30;
inline constexpr std::uint32_t kEqual = 0x3d;
inline constexpr std::uint32_t kUpperF = 0x46;
inline constexpr std::uint32_t kUpperP = 0x50;
inline constexpr std::uint32_t kUpperR = 0x52;
inline constexpr std::uint32_t kLowerF = 0x66;
inline constexpr std::uint32_t kLowerP = 0x70;
inline constexpr std::uint32_t kLowerR = 0x72;
inline constexpr std::uint32_t kLeft = 0xff51;
inline constexpr std::uint32_t kRight = 0xff53;
inline constexpr std::uint32_t kKpAdd = 0xffab;
inline constexpr std::uint32_t kKpSubtract = 0xffad;
inline constexpr std::uint32_t kF5 = 0xffc2;
inline constexpr std::uint32_t kUpperV = 0x56;
inline constexpr std::uint32_t kLowerV = 0x76;
inline constexpr std::uint32_t kInsert = 0xff63;
inline constexpr std::uint32_t kKpInsert = 0xff9e;
}  // namespace keysym

// A key press as the keyboard layout produced it: the keysym it gave (so
// Shift+= on a US layout arrives as "plus" with shift held) and the
// modifiers held. Lock modifiers (Caps Lock, Num Lock) are not listed.
struct KeyChord {
  std::uint32_t keysym = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

BrowserAction action_for_key(const KeyChord& key);

// The keys that paste: Ctrl+V and Shift+Insert (Ctrl+Shift+V pastes plain
// text, which is the engine's).
bool is_paste_key(const KeyChord& key);

// Mouse buttons as X numbers them: 8 is back, 9 is forward.
BrowserAction action_for_button(unsigned button);

// A wheel step; `delta_y` < 0 is away from the user (up).
BrowserAction action_for_scroll(bool ctrl, double delta_y);

}  // namespace velvane::policy
