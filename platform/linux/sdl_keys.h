#pragma once
// Windows virtual-key codes by SDL scancode: positions on the keyboard, so
// that the ABNT2 punctuation keys get their codes by place. Both sides of
// Shift, Ctrl and Alt give the general code here; the side codes are told
// only where the keyboard's whole state is read.
#include <SDL.h>

#include <array>

#include "common/types.h"

namespace platform {

struct ScancodeKey {
  SDL_Scancode scancode;
  u8 key;
};

inline constexpr u8 kVkF1 = 0x70;
inline constexpr u8 kVkF10 = 0x79;
inline constexpr u8 kVkAlt = 0x12;

inline constexpr ScancodeKey kNamedKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09},      {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_KP_ENTER, 0x0D},  {SDL_SCANCODE_LSHIFT, 0x10},   {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_LCTRL, 0x11},     {SDL_SCANCODE_RCTRL, 0x11},    {SDL_SCANCODE_LALT, kVkAlt},
    {SDL_SCANCODE_RALT, kVkAlt},    {SDL_SCANCODE_PAUSE, 0x13},    {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_ESCAPE, 0x1B},    {SDL_SCANCODE_SPACE, 0x20},    {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22},  {SDL_SCANCODE_END, 0x23},      {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25},      {SDL_SCANCODE_UP, 0x26},       {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28},      {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x2E},    {SDL_SCANCODE_LGUI, 0x5B},     {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_MINUS, 0x6D},  {SDL_SCANCODE_KP_PERIOD, 0x6E}, {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    // The punctuation keys by position, with their ABNT2 legends.
    {SDL_SCANCODE_SEMICOLON, 0xBA},     // Ç
    {SDL_SCANCODE_EQUALS, 0xBB},        // =
    {SDL_SCANCODE_COMMA, 0xBC},         // ,
    {SDL_SCANCODE_MINUS, 0xBD},         // -
    {SDL_SCANCODE_PERIOD, 0xBE},        // .
    {SDL_SCANCODE_SLASH, 0xBF},         // ;
    {SDL_SCANCODE_GRAVE, 0xC0},         // '
    {SDL_SCANCODE_INTERNATIONAL1, 0xC1},  // / beside the right Shift
    {SDL_SCANCODE_KP_COMMA, 0xC2},      // the keypad's second point
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},   // ´
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},  // [
    {SDL_SCANCODE_BACKSLASH, 0xDC},     // ]
    {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},    // ~
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},  // \ beside the left Shift
};

using KeyTable = std::array<u8, SDL_NUM_SCANCODES>;

constexpr KeyTable makeKeyTable() {
  KeyTable t{};
  for (int i = 0; i < 26; ++i) t[size_t(SDL_SCANCODE_A + i)] = static_cast<u8>('A' + i);
  // SDL counts 1 to 9 then 0, Windows 0 to 9.
  for (int i = 0; i < 9; ++i) t[size_t(SDL_SCANCODE_1 + i)] = static_cast<u8>('1' + i);
  t[SDL_SCANCODE_0] = '0';
  for (int i = 0; i < 9; ++i) t[size_t(SDL_SCANCODE_KP_1 + i)] = static_cast<u8>(0x61 + i);
  t[SDL_SCANCODE_KP_0] = 0x60;
  for (int i = 0; i < 12; ++i) t[size_t(SDL_SCANCODE_F1 + i)] = static_cast<u8>(kVkF1 + i);
  for (int i = 0; i < 12; ++i) t[size_t(SDL_SCANCODE_F13 + i)] = static_cast<u8>(kVkF1 + 12 + i);
  for (const ScancodeKey& k : kNamedKeys) t[k.scancode] = k.key;
  return t;
}

inline constexpr KeyTable kKeyTable = makeKeyTable();

// The virtual-key code of a mouse button: 1 left, 2 right, 4 middle; 0 for the others.
inline int buttonKey(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0x01;
    case SDL_BUTTON_RIGHT: return 0x02;
    case SDL_BUTTON_MIDDLE: return 0x04;
    default: return 0;
  }
}

}  // namespace platform
