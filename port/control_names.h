#pragma once
// The controller actions and the names of keys and controller buttons, shared by
// the settings file, the input and the options window. Texts are UTF-8.
#include <array>
#include <string>
#include <string_view>

#include "common/types.h"
#include "port/virtual_keys.h"

// One of the 24 things a key or button can do: actions 0 to 15 are the PS2
// buttons in the bit order of the pad's button word, 16 to 23 the directions of
// the left stick (up, down, left, right), then of the right stick.
struct ControlAction {
  std::string_view iniKey;
  std::string_view labelPt;
  std::string_view ps2Pt;  // the PS2 control in Portuguese
  std::string_view labelEn;
  std::string_view ps2En;
};

inline constexpr int kActionCount = 24;
inline constexpr int kButtonActionCount = 16;  // the PS2 buttons; stick directions have no controller binding

inline constexpr std::array<ControlAction, kActionCount> controlActions = {{
    {"select", "Abrir o mapa", "Select", "Open the map", "Select"},
    {"l3", "Correr", "L3", "Sprint", "L3"},
    {"r3", "Sem função no jogo", "R3", "Not used by the game", "R3"},
    {"start", "Abrir o menu", "Start", "Open the menu", "Start"},
    {"cima", "IA do Wardling: cima", "Direcional", "Wardling AI: up", "D-pad"},
    {"direita", "IA do Wardling: direita", "Direcional", "Wardling AI: right", "D-pad"},
    {"baixo", "IA do Wardling: baixo", "Direcional", "Wardling AI: down", "D-pad"},
    {"esquerda", "IA do Wardling: esquerda", "Direcional", "Wardling AI: left", "D-pad"},
    {"l2", "Trocar de alvo", "L2", "Change target", "L2"},
    {"r2", "Travar no alvo", "R2", "Lock on", "R2"},
    {"l1", "Centralizar a câmera", "L1", "Reset the camera", "L1"},
    {"r1", "Defender", "R1", "Guard", "R1"},
    {"triangulo", "Habilidade do Wardling / Voltar", "Triângulo", "Wardling ability / Back", "Triangle"},
    {"bola", "Golpe final / Roubar / Examinar / Mudar de área", "Bola", "Final attack / Steal / Examine / Change area",
     "Circle"},
    {"x", "Pular / Confirmar", "X (cruz)", "Jump / Confirm", "Cross"},
    {"quadrado", "Atacar", "Quadrado", "Attack", "Square"},
    {"analogico_esq_cima", "Andar: para cima", "Analógico esq.", "Move: up", "Left stick"},
    {"analogico_esq_baixo", "Andar: para baixo", "Analógico esq.", "Move: down", "Left stick"},
    {"analogico_esq_esquerda", "Andar: para a esquerda", "Analógico esq.", "Move: left", "Left stick"},
    {"analogico_esq_direita", "Andar: para a direita", "Analógico esq.", "Move: right", "Left stick"},
    {"analogico_dir_cima", "Câmera: para cima", "Analógico dir.", "Camera: up", "Right stick"},
    {"analogico_dir_baixo", "Câmera: para baixo", "Analógico dir.", "Camera: down", "Right stick"},
    {"analogico_dir_esquerda", "Câmera: para a esquerda", "Analógico dir.", "Camera: left", "Right stick"},
    {"analogico_dir_direita", "Câmera: para a direita", "Analógico dir.", "Camera: right", "Right stick"},
}};

// Controller buttons as XInput reports them, with the two analogue triggers
// folded into the two bits XInput leaves unused.
namespace pad_button {
inline constexpr u16 kUp = 0x0001;
inline constexpr u16 kDown = 0x0002;
inline constexpr u16 kLeft = 0x0004;
inline constexpr u16 kRight = 0x0008;
inline constexpr u16 kStart = 0x0010;
inline constexpr u16 kBack = 0x0020;
inline constexpr u16 kLeftThumb = 0x0040;
inline constexpr u16 kRightThumb = 0x0080;
inline constexpr u16 kLeftShoulder = 0x0100;
inline constexpr u16 kRightShoulder = 0x0200;
inline constexpr u16 kLeftTrigger = 0x0400;
inline constexpr u16 kRightTrigger = 0x0800;
inline constexpr u16 kA = 0x1000;
inline constexpr u16 kB = 0x2000;
inline constexpr u16 kX = 0x4000;
inline constexpr u16 kY = 0x8000;
}  // namespace pad_button

struct PadButtonName {
  u16 mask;
  std::string_view name;
};

inline constexpr std::array<PadButtonName, 16> padButtonNames = {{
    {pad_button::kA, "A"},
    {pad_button::kB, "B"},
    {pad_button::kX, "X"},
    {pad_button::kY, "Y"},
    {pad_button::kLeftShoulder, "LB"},
    {pad_button::kRightShoulder, "RB"},
    {pad_button::kLeftTrigger, "LT"},
    {pad_button::kRightTrigger, "RT"},
    {pad_button::kBack, "Back"},
    {pad_button::kStart, "Start"},
    {pad_button::kLeftThumb, "LS"},
    {pad_button::kRightThumb, "RS"},
    {pad_button::kUp, "Cima"},
    {pad_button::kDown, "Baixo"},
    {pad_button::kLeft, "Esquerda"},
    {pad_button::kRight, "Direita"},
}};

struct KeyName {
  u8 code;  // virtual-key code
  std::string_view name;
};

// Keys whose names are not made from their codes (see keyName).
inline constexpr std::array<KeyName, 37> keyNames = {{
    {vk::kBackspace, "Backspace"},
    {vk::kTab, "Tab"},
    {vk::kEnter, "Enter"},
    {vk::kShift, "Shift"},
    {vk::kCtrl, "Ctrl"},
    {vk::kAlt, "Alt"},
    {vk::kEscape, "Esc"},
    {vk::kSpace, "Espaco"},
    {vk::kPageUp, "PageUp"},
    {vk::kPageDown, "PageDown"},
    {vk::kEnd, "End"},
    {vk::kHome, "Home"},
    {vk::kLeft, "Esquerda"},
    {vk::kUp, "Cima"},
    {vk::kRight, "Direita"},
    {vk::kDown, "Baixo"},
    {vk::kInsert, "Insert"},
    {vk::kDelete, "Delete"},
    {vk::kCapsLock, "CapsLock"},
    {vk::kOem1, "Ç"},
    {vk::kOemPlus, "="},
    {vk::kOemComma, ","},
    {vk::kOemMinus, "-"},
    {vk::kOemPeriod, "."},
    {vk::kOem2, ";"},
    {vk::kOem3, "'"},
    {vk::kOem4, "´"},
    {vk::kOem5, "]"},
    {vk::kOem6, "["},
    {vk::kOem7, "~"},
    {vk::kLeftShift, "ShiftEsq"},
    {vk::kRightShift, "ShiftDir"},
    {vk::kLeftCtrl, "CtrlEsq"},
    {vk::kRightCtrl, "CtrlDir"},
    {vk::kLeftButton, "MouseEsq"},
    {vk::kRightButton, "MouseDir"},
    {vk::kMiddleButton, "MouseMeio"},
}};

// The name of a key in the settings file: digits and letters as themselves,
// "F1".."F24", "Num0".."Num9", a name of keyNames, "" for 0 (no key), and
// "Tecla<code>" for any other code.
std::string keyName(int code);

// The key a settings-file value binds: 0 for an empty value; a single ASCII
// letter or digit in either case; otherwise the first code from 1 to 255 whose
// keyName is the value, and 0 when there is none.
u8 keyCodeFromName(std::string_view value);

// The name of a controller mask in padButtonNames; empty for 0 or a mask that
// is not one named button.
std::string_view padButtonName(u16 mask);

// The mask of a named controller button; 0 for a name that is not in the table.
u16 padButtonMask(std::string_view name);
