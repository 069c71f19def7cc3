#pragma once
// Key and mouse-button codes: the Windows virtual-key codes, on every system.
// The settings file stores key names made from them and the input binds them,
// so a file written on one system means the same keys on another; the Linux
// window maps its own key symbols to these codes.
#include "common/types.h"

namespace vk {

inline constexpr u8 kLeftButton = 0x01;
inline constexpr u8 kRightButton = 0x02;
inline constexpr u8 kMiddleButton = 0x04;
inline constexpr u8 kBackspace = 0x08;
inline constexpr u8 kTab = 0x09;
inline constexpr u8 kEnter = 0x0D;
inline constexpr u8 kShift = 0x10;
inline constexpr u8 kCtrl = 0x11;
inline constexpr u8 kAlt = 0x12;
inline constexpr u8 kCapsLock = 0x14;
inline constexpr u8 kEscape = 0x1B;
inline constexpr u8 kSpace = 0x20;
inline constexpr u8 kPageUp = 0x21;
inline constexpr u8 kPageDown = 0x22;
inline constexpr u8 kEnd = 0x23;
inline constexpr u8 kHome = 0x24;
inline constexpr u8 kLeft = 0x25;
inline constexpr u8 kUp = 0x26;
inline constexpr u8 kRight = 0x27;
inline constexpr u8 kDown = 0x28;
inline constexpr u8 kInsert = 0x2D;
inline constexpr u8 kDelete = 0x2E;
// '0'..'9' and 'A'..'Z' are their own ASCII codes.
inline constexpr u8 kDigit0 = '0';
inline constexpr u8 kDigit9 = '9';
inline constexpr u8 kLetterA = 'A';
inline constexpr u8 kLetterZ = 'Z';
inline constexpr u8 kNumpad0 = 0x60;
inline constexpr u8 kNumpad9 = 0x69;
inline constexpr u8 kF1 = 0x70;
inline constexpr u8 kF24 = 0x87;
inline constexpr u8 kLeftShift = 0xA0;
inline constexpr u8 kRightShift = 0xA1;
inline constexpr u8 kLeftCtrl = 0xA2;
inline constexpr u8 kRightCtrl = 0xA3;
// The punctuation keys: their codes name positions, not characters; the names
// the program gives them are the legends on a Brazilian ABNT2 keyboard.
inline constexpr u8 kOem1 = 0xBA;
inline constexpr u8 kOemPlus = 0xBB;
inline constexpr u8 kOemComma = 0xBC;
inline constexpr u8 kOemMinus = 0xBD;
inline constexpr u8 kOemPeriod = 0xBE;
inline constexpr u8 kOem2 = 0xBF;
inline constexpr u8 kOem3 = 0xC0;
inline constexpr u8 kOem4 = 0xDB;
inline constexpr u8 kOem5 = 0xDC;
inline constexpr u8 kOem6 = 0xDD;
inline constexpr u8 kOem7 = 0xDE;

}  // namespace vk
