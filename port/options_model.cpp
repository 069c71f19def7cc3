/*
 * Backs the options dialog. buildControls lays out the two tabs once, Controls and Options, from
 * bilingual text tables. The dialog then asks the model for texts, check states, selections and
 * list rows, which it reads from Settings. Each change is written back to Settings and saved at
 * once. Rebinding runs in three steps: listActivated or startRebind records what is already held,
 * pollRebind is called again and again until a new mouse button, key or pad button is pressed, and
 * finishRebind saves the binding and names any other action that shares it. closeRequested ends a
 * capture and marks the dialog closed.
 */
#include "port/options_model.h"

#include <algorithm>
#include <span>

#include "common/format.h"
#include "port/settings.h"

using platform::ControlKind;
using platform::DialogControl;
using platform::Rect;
using platform::Size;

namespace {

// Each UiText pairs a Portuguese and an English text, and in(english_) picks the one for the
// dialog's language.
constexpr UiText kCaption{"Opções e controles", "Options and controls"};
constexpr std::array<UiText, 2> kTabNames = {{{"Controles", "Controls"}, {"Opções", "Options"}}};
constexpr std::array<UiText, 4> kColumnTitles = {
    {{"Ação", "Action"}, {"Teclado", "Keyboard"}, {"Controle (Xbox)", "Controller (Xbox)"}, {"No PS2", "On the PS2"}}};
// These are the widths of the list's four columns, in the order of kColumnTitles. Their sum, 622,
// fits inside the list's width of 648.
constexpr std::array<int, 4> kColumnWidths = {296, 100, 110, 116};
constexpr UiText kInstruction{"Clique na ação que quer mudar e aperte a tecla ou o botão do controle.",
                              "Click the action to change and press the key or the controller button."};
constexpr UiText kClear{"Limpar a ação", "Clear action"};
constexpr UiText kRestore{"Restaurar padrão", "Restore defaults"};
constexpr UiText kClose{"Fechar", "Close"};
// This dash fills a list cell when an action has no key or no pad button.
constexpr std::string_view kNone = "—";
constexpr UiText kStick{"(analógico)", "(stick)"};
constexpr UiText kButtonPromptPrefix{
    "Aperte a tecla, o botão do controle ou clique aqui na lista com o botão do mouse para ",
    "Press the key or the controller button, or click here in the list with a mouse button, for "};
constexpr UiText kButtonPromptSuffix{" (Esc cancela).", " (Esc cancels)."};
constexpr UiText kStickPromptPrefix{"Aperte a tecla para ", "Press the key for "};
constexpr UiText kStickPromptSuffix{"; no controle é sempre o analógico (Esc cancela).",
                                    "; on the controller it is always the stick (Esc cancels)."};
constexpr UiText kDone{"Pronto.", "Done."};
constexpr UiText kClashPrefix{"Pronto. Atenção: ", "Done. Note: "};
constexpr UiText kClashSuffix{" usa o mesmo; apertar faz as duas coisas.", " uses the same; pressing it does both."};
constexpr UiText kCancelled{"Cancelado.", "Cancelled."};
// F8 and F9 too: the game window keeps all five for itself, so a binding to
// one of them would never fire.
constexpr UiText kRefused{"F1, F8, F9, F10 e F11 são do port; escolha outra tecla.",
                          "F1, F8, F9, F10 and F11 belong to the port; choose another key."};
constexpr UiText kCleared{"Sem tecla nem botão.", "No key or button."};
constexpr UiText kRestored{"Teclas e botões voltaram ao padrão.", "Keys and buttons are back to the defaults."};

// keyDisplayName looks in these names before falling back to keyName. The Portuguese table has no
// arrow keys, so in Portuguese those keys get keyName's text.
struct KeyDisplayName {
  u8 code;
  std::string_view name;
};
constexpr std::array<KeyDisplayName, 8> keyDisplayNamesPt = {{
    {vk::kSpace, "Espaço"},
    {vk::kLeftShift, "Shift esq."},
    {vk::kRightShift, "Shift dir."},
    {vk::kLeftCtrl, "Ctrl esq."},
    {vk::kRightCtrl, "Ctrl dir."},
    {vk::kLeftButton, "Clique esq."},
    {vk::kRightButton, "Clique dir."},
    {vk::kMiddleButton, "Clique do meio"},
}};
constexpr std::array<KeyDisplayName, 12> keyDisplayNamesEn = {{
    {vk::kSpace, "Space"},
    {vk::kLeft, "Left"},
    {vk::kUp, "Up"},
    {vk::kRight, "Right"},
    {vk::kDown, "Down"},
    {vk::kLeftShift, "Left Shift"},
    {vk::kRightShift, "Right Shift"},
    {vk::kLeftCtrl, "Left Ctrl"},
    {vk::kRightCtrl, "Right Ctrl"},
    {vk::kLeftButton, "Left click"},
    {vk::kRightButton, "Right click"},
    {vk::kMiddleButton, "Middle click"},
}};
// The D-pad's controller names in English; padButtonNames holds the Portuguese.
constexpr std::array<PadButtonName, 4> kEnglishDpadNames = {
    {{pad_button::kUp, "Up"}, {pad_button::kDown, "Down"}, {pad_button::kLeft, "Left"}, {pad_button::kRight, "Right"}}};

// The Options tab, in creation order. Drop-down lists get their items below.
struct OptionsControl {
  ControlKind kind;
  int id;
  Rect rect;
  UiText text;
};
// Turns a position and a size into a Rect with right and bottom edges. For example, at(28, 52,
// 300, 20) gives {28, 52, 328, 72}.
constexpr Rect at(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
namespace id = options_id;
// buildControls turns each entry into one Options-tab control, in this order. An id of -1 marks
// headings and labels that have no id of their own.
constexpr std::array<OptionsControl, 22> kOptionsControls = {{
    {ControlKind::kStatic, -1, at(28, 52, 300, 20), {"Imagem", "Picture"}},
    {ControlKind::kStatic, -1, at(344, 52, 120, 22), {"Idioma / Language:", "Idioma / Language:"}},
    {ControlKind::kDropDown, id::kLanguage, at(468, 48, 160, 100), {}},
    {ControlKind::kCheckBox, id::kFullScreen, at(40, 78, 600, 24),
     {"Tela cheia (também Alt+Enter ou F11)", "Full screen (also Alt+Enter or F11)"}},
    {ControlKind::kCheckBox, id::kWide, at(40, 104, 600, 24),
     {"Imagem 16:9; desligada, 4:3 como no PS2 (também F10)", "16:9 picture; off, 4:3 as on the PS2 (also F10)"}},
    {ControlKind::kCheckBox, id::kTextureFiltering, at(40, 130, 600, 24),
     {"Texturas suavizadas, como o PS2 desenha", "Smoothed textures, as the PS2 draws them"}},
    {ControlKind::kCheckBox, id::kShowFps, at(40, 156, 600, 24),
     {"Quadros por segundo no canto (também F9)", "Frames per second in the corner (also F9)"}},
    {ControlKind::kStatic, -1, at(40, 186, 300, 22),
     {"Tamanho da janela (em tela cheia, o do monitor):", "Window size (in full screen, the monitor's):"}},
    {ControlKind::kDropDown, id::kWindowSize, at(344, 182, 220, 300), {}},
    {ControlKind::kStatic, id::kResolutionLabel, at(40, 220, 300, 22),
     {"Resolução do desenho (vale ao abrir o jogo):", "Drawing resolution (applies when the game starts):"}},
    {ControlKind::kDropDown, id::kResolution, at(344, 216, 220, 200), {}},
    {ControlKind::kStatic, -1, at(28, 256, 600, 20), {"Jogo", "Game"}},
    {ControlKind::kCheckBox, id::kMinimap, at(40, 282, 600, 24),
     {"Minimapa no canto da tela (também F8)", "Minimap in the corner of the screen (also F8)"}},
    {ControlKind::kCheckBox, id::kFastLoading, at(40, 308, 600, 24),
     {"Carregamento rápido nas portas (a música para durante ele)", "Fast loading at doors (the music stops during it)"}},
    {ControlKind::kCheckBox, id::kSprint, at(40, 334, 600, 24),
     {"Correr mais rápido com L3 (vale ao abrir o jogo)", "Run faster with L3 (applies when the game starts)"}},
    {ControlKind::kCheckBox, id::kAttackTurn, at(40, 360, 600, 24),
     {"Ataques viram para o inimigo travado (vale ao abrir o jogo)",
      "Attacks turn to the locked-on enemy (applies when the game starts)"}},
    {ControlKind::kStatic, -1, at(28, 400, 600, 20), {"Mouse", "Mouse"}},
    {ControlKind::kCheckBox, id::kMouseCamera, at(40, 426, 600, 24),
     {"Câmera com o mouse (Esc solta o cursor, um clique na janela prende de novo)",
      "Camera with the mouse (Esc lets the cursor go, a click in the window holds it again)"}},
    {ControlKind::kStatic, -1, at(40, 460, 300, 22), {"Sensibilidade:", "Sensitivity:"}},
    {ControlKind::kDropDown, id::kSensitivity, at(344, 456, 220, 300), {}},
    {ControlKind::kCheckBox, id::kInvertVertical, at(40, 490, 600, 24),
     {"Inverter o vertical (mouse para a frente olha para baixo)", "Invert vertical (mouse forward looks down)"}},
    {ControlKind::kStatic, id::kSavedNote, at(28, 528, 600, 22),
     {"As mudanças são salvas na hora, no velmire.ini.", "Changes are saved at once, in velmire.ini."}},
}};

// Item index i stands for settings.resolution i + 1, so "2x" at index 1 is stored as 2.
constexpr std::array<UiText, 4> kResolutionItems = {{{"1x (a do PS2)", "1x (the PS2's)"}, {"2x", "2x"}, {"3x", "3x"}, {"4x", "4x"}}};
// Mouse sensitivity runs from 1 to 10 and is shown at index value - 1. The default, 5, gets the
// default mark added to its item.
constexpr int kSensitivitySteps = 10;
constexpr int kDefaultSensitivity = 5;
constexpr UiText kDefaultMark{" (padrão)", " (default)"};
// Index 0 means Portuguese and index 1 means English, both in selection and in itemChosen.
constexpr std::array<std::string_view, 2> kLanguageItems = {"Português", "English"};

// The first code of the side-specific Shift, Ctrl and Alt keys; the scan has
// met the general ones (16 to 18) before them, so those are the ones bound.
constexpr int kFirstSideKey = 0xA0;
// Together with kFirstSideKey, this closes the range of six side-specific codes that pollRebind
// skips.
constexpr int kLastSideKey = 0xA5;
// The key scan in pollRebind starts at this code. Mouse buttons are polled apart from it, through
// kMouseButtons.
constexpr int kFirstScannedKey = vk::kBackspace;
// These are the five codes pollRebind refuses: F1, then F1 plus 7, 8, 9 and 10, which are the F8
// to F11 named in kRefused.
constexpr std::array<int, 5> kPortKeys = {vk::kF1, vk::kF1 + 7, vk::kF1 + 8, vk::kF1 + 9, vk::kF1 + 10};
constexpr std::array<int, 3> kMouseButtons = {vk::kLeftButton, vk::kRightButton, vk::kMiddleButton};

// Button actions come first and stick actions after them. Any index from kButtonActionCount up has
// no pad-button mask.
bool isStickAction(int action) { return action >= kButtonActionCount; }

// Turns a 1-based setting into a 0-based item index and clamps stray values. With count 4, a value
// of 0 gives 0 and a value of 7 gives 3.
int clampedIndex(int value, int count) { return std::clamp(value, 1, count) - 1; }

}  // namespace

// A preset is kept only if, with the window frame added, it fits in the work area in both
// directions. If the current size is not among the kept presets, it goes first, so the window-size
// selection still finds it.
std::vector<Size> windowSizeChoices(const Rect& workArea, Size frame, Size current) {
  std::vector<Size> choices;
  for (const Size& s : windowSizePresets) {
    if (s.width + frame.width <= workArea.width() && s.height + frame.height <= workArea.height()) choices.push_back(s);
  }
  if (std::find(choices.begin(), choices.end(), current) == choices.end()) choices.insert(choices.begin(), current);
  return choices;
}

// The language's table of names is tried first, then keyName. In English, a name starting with
// "Tecla" has that prefix replaced by "Key", and the rest is kept.
std::string keyDisplayName(int code, bool english) {
  const std::span<const KeyDisplayName> names = english ? std::span<const KeyDisplayName>(keyDisplayNamesEn)
                                                        : std::span<const KeyDisplayName>(keyDisplayNamesPt);
  const auto named = std::find_if(names.begin(), names.end(), [code](const KeyDisplayName& k) { return k.code == code; });
  if (named != names.end()) return std::string(named->name);
  std::string name = keyName(code);
  constexpr std::string_view kTecla = "Tecla";
  if (english && name.size() >= kTecla.size() && name.starts_with(kTecla)) name = "Key" + name.substr(kTecla.size());
  return name;
}

// Only the language "en" gives English; any other value gives Portuguese. Any startTab other than
// kOptionsTab opens the Controls tab. The size choices are worked out before buildControls,
// because it fills the window-size list from them.
OptionsModel::OptionsModel(Settings& settings, GameWindowSide& game, std::function<u16()> readPadButtons, int startTab)
    : settings_(settings),
      game_(game),
      readPadButtons_(std::move(readPadButtons)),
      english_(settings.language == "en"),
      tab_(startTab == kOptionsTab ? kOptionsTab : kControlsTab),
      hint_(kInstruction.in(english_)) {
  sizeChoices_ = windowSizeChoices(game_.workArea(), game_.frameSize(),
                                   {settings_.windowWidth, settings_.windowHeight});
  buildControls();
}

// The shared and Controls-tab controls come first, then every entry of kOptionsControls tagged
// with the Options tab. The texts helper turns a UiText table into strings in the dialog's
// language.
void OptionsModel::buildControls() {
  auto texts = [this](auto const& table) {
    std::vector<std::string> out;
    for (const UiText& t : table) out.emplace_back(t.in(english_));
    return out;
  };
  controls_.push_back({.kind = ControlKind::kTabs, .id = id::kTabs, .rect = at(6, 6, 668, 548), .items = texts(kTabNames)});
  controls_.push_back({.kind = ControlKind::kList,
                       .id = id::kList,
                       .rect = at(16, 40, 648, 456),
                       .tab = kControlsTab,
                       .items = texts(kColumnTitles),
                       .columnWidths = {kColumnWidths.begin(), kColumnWidths.end()}});
  // The hint gets no text here: text() answers for it from hint_, which changes as rebinding goes
  // on.
  controls_.push_back({.kind = ControlKind::kStatic, .id = id::kHint, .rect = at(16, 506, 648, 40), .tab = kControlsTab});
  controls_.push_back({.kind = ControlKind::kButton, .id = id::kClear, .rect = at(12, 562, 120, 30), .tab = kControlsTab,
                       .text = std::string(kClear.in(english_))});
  controls_.push_back({.kind = ControlKind::kButton, .id = id::kRestore, .rect = at(138, 562, 140, 30),
                       .tab = kControlsTab, .text = std::string(kRestore.in(english_))});
  // Close belongs to neither tab.
  controls_.push_back({.kind = ControlKind::kButton, .id = id::kClose, .rect = at(578, 562, 90, 30),
                       .text = std::string(kClose.in(english_))});
  for (const OptionsControl& c : kOptionsControls) {
    DialogControl d{.kind = c.kind, .id = c.id, .rect = c.rect, .tab = kOptionsTab, .text = std::string(c.text.in(english_))};
    switch (c.id) {
      case id::kLanguage:
        d.items = {kLanguageItems.begin(), kLanguageItems.end()};
        break;
      case id::kWindowSize:
        // The items are built from sizeChoices_ itself, so an item index chosen in itemChosen
        // points at the same size.
        for (const Size& s : sizeChoices_) d.items.push_back(text::format("{} x {}", s.width, s.height));
        d.scrollBar = true;
        break;
      case id::kResolution:
        d.items = texts(kResolutionItems);
        d.scrollBar = true;
        break;
      case id::kSensitivity:
        for (int i = 1; i <= kSensitivitySteps; ++i)
          d.items.push_back(std::to_string(i) + (i == kDefaultSensitivity ? std::string(kDefaultMark.in(english_)) : ""));
        d.scrollBar = true;
        break;
      default:
        break;
    }
    controls_.push_back(std::move(d));
  }
}

std::string OptionsModel::caption() const { return std::string(kCaption.in(english_)); }

// Maps the list row to an action through listRowActions and gives four cells: label, key,
// controller and the PS2 control. A stick action's controller cell always reads "(stick)". A mask
// of 0 shows the dash. In English, a D-pad mask takes its name from kEnglishDpadNames; every other
// mask uses padButtonName.
std::vector<std::string> OptionsModel::row(int index) const {
  if (index < 0 || index >= kActionCount) return {};
  const int a = listRowActions[size_t(index)];
  const ControlAction& action = controlActions[size_t(a)];
  const u8 key = settings_.keyboardKeys[size_t(a)];
  std::string controller;
  if (isStickAction(a)) {
    controller = kStick.in(english_);
  } else if (const u16 mask = settings_.padButtonMasks[size_t(a)]; mask == 0) {
    controller = kNone;
  } else {
    const auto dpad = std::find_if(kEnglishDpadNames.begin(), kEnglishDpadNames.end(),
                                   [mask](const PadButtonName& b) { return b.mask == mask; });
    controller = english_ && dpad != kEnglishDpadNames.end() ? dpad->name : padButtonName(mask);
  }
  return {std::string(english_ ? action.labelEn : action.labelPt),
          key == 0 ? std::string(kNone) : keyDisplayName(key, english_), controller,
          std::string(english_ ? action.ps2En : action.ps2Pt)};
}

// The hint comes from hint_. Any other id gets the text of the first control with that id, and an
// unknown id gets an empty string.
std::string OptionsModel::text(int id) const {
  if (id == id::kHint) return hint_;
  const auto c = std::find_if(controls_.begin(), controls_.end(), [id](const DialogControl& d) { return d.id == id; });
  return c != controls_.end() ? c->text : std::string();
}

bool OptionsModel::checked(int id) const {
  switch (id) {
    case id::kFullScreen: return settings_.fullScreen;
    case id::kWide: return settings_.wide;
    case id::kTextureFiltering: return settings_.textureFiltering;
    case id::kShowFps: return settings_.showFps;
    case id::kMinimap: return settings_.minimap;
    case id::kFastLoading: return settings_.fastLoading;
    case id::kSprint: return settings_.sprint;
    case id::kAttackTurn: return settings_.attackTurn;
    case id::kMouseCamera: return settings_.mouseCamera;
    case id::kInvertVertical: return settings_.invertVertical;
    default: return false;
  }
}

// -1 means nothing is selected. That covers ids without a drop-down and a window size that is not
// among sizeChoices_.
int OptionsModel::selection(int id) const {
  switch (id) {
    case id::kLanguage: return english_ ? 1 : 0;
    case id::kResolution: return clampedIndex(settings_.resolution, int(kResolutionItems.size()));
    case id::kSensitivity: return clampedIndex(settings_.mouseSensitivity, kSensitivitySteps);
    case id::kWindowSize: {
      const auto it = std::find(sizeChoices_.begin(), sizeChoices_.end(),
                                Size{settings_.windowWidth, settings_.windowHeight});
      return it != sizeChoices_.end() ? int(it - sizeChoices_.begin()) : -1;
    }
    default: return -1;
  }
}

// Saves Settings first, then tells the listener, if one is set.
void OptionsModel::saved() {
  settings_.save();
  if (settingsChanged) settingsChanged();
}

// Full screen goes through game_, and only when the box differs from the window's state. Wide and
// frames-per-second save and redraw in their own branches. Every other box sets its field and
// falls through to saved(). An unknown id changes nothing.
void OptionsModel::onOptionCheck(int id, bool c) {
  switch (id) {
    case id::kFullScreen:
      if (c != game_.fullScreen()) game_.setFullScreen();
      return;
    case id::kWide:
      settings_.wide = c;
      settings_.save();
      game_.updateWindowTitle();
      game_.invalidate();
      return;
    case id::kTextureFiltering: settings_.textureFiltering = c; break;
    case id::kShowFps:
      settings_.showFps = c;
      settings_.save();
      game_.invalidate();
      if (settingsChanged) settingsChanged();
      return;
    case id::kMinimap: settings_.minimap = c; break;
    case id::kFastLoading: settings_.fastLoading = c; break;
    case id::kSprint: settings_.sprint = c; break;
    case id::kAttackTurn: settings_.attackTurn = c; break;
    case id::kMouseCamera: settings_.mouseCamera = c; break;
    case id::kInvertVertical: settings_.invertVertical = c; break;
    default: return;
  }
  saved();
}

// A negative index is ignored. The window size goes to game_ and is not saved here. A language
// change saves, sets reopen and closes the dialog. Sensitivity and resolution store index + 1 and
// save, but do not call the listener, and an index beyond their lists is ignored.
void OptionsModel::itemChosen(int id, int index) {
  if (index < 0) return;
  switch (id) {
    case id::kWindowSize:
      // A choice outside the list is ignored.
      if (size_t(index) < sizeChoices_.size()) game_.applyWindowSize(sizeChoices_[size_t(index)].width, sizeChoices_[size_t(index)].height);
      return;
    case id::kLanguage:
      settings_.language = index == 1 ? "en" : "pt";
      saved();
      reopen = true;
      closeRequested();
      return;
    case id::kSensitivity:
      if (index >= kSensitivitySteps) return;
      settings_.mouseSensitivity = index + 1;
      settings_.save();
      return;
    case id::kResolution:
      if (index >= int(kResolutionItems.size())) return;
      settings_.resolution = index + 1;
      settings_.save();
      return;
    default:
      return;
  }
}

// Switching tabs ends any capture in progress and leaves an empty hint.
void OptionsModel::tabSelected(int tab) {
  if (capturing) endWait({});
  tab_ = tab == kOptionsTab ? kOptionsTab : kControlsTab;
}

// selectedRow is the list's selected row, -1 when none. Clear and Restore end a capture in
// progress before they change the bindings.
void OptionsModel::buttonClicked(int id, int selectedRow) {
  switch (id) {
    case id::kClear: {
      if (capturing) endWait({});
      if (selectedRow < 0 || selectedRow >= kActionCount) return;
      const int a = listRowActions[size_t(selectedRow)];
      settings_.keyboardKeys[size_t(a)] = 0;
      // Stick actions keep their pad mask untouched, since they have none to clear.
      if (!isStickAction(a)) settings_.padButtonMasks[size_t(a)] = 0;
      settings_.save();
      hint_ = kCleared.in(english_);
      return;
    }
    case id::kRestore: {
      if (capturing) endWait({});
      // A default-built Settings supplies the default bindings. Only the keys and pad masks are
      // copied, so every other option stays as it was.
      const Settings defaults;
      settings_.keyboardKeys = defaults.keyboardKeys;
      settings_.padButtonMasks = defaults.padButtonMasks;
      settings_.save();
      hint_ = kRestored.in(english_);
      return;
    }
    case id::kClose:
      closeRequested();
      return;
    default:
      return;
  }
}

// Clears the capture so that no later pollRebind binds anything, and marks the dialog as closed.
void OptionsModel::closeRequested() {
  capturing = false;
  closed_ = true;
}

// When a left click binds a mouse button in pollRebind, that same click later comes here as a list
// activation. It is dropped once, so it does not start a new rebind of the clicked row.
void OptionsModel::listActivated(int selectedRow, bool click, const platform::KeysDown& keys) {
  if (skipNextClick && click) {
    skipNextClick = false;
    return;
  }
  startRebind(selectedRow, keys);
}

std::string OptionsModel::quoted(UiText prefix, int action, UiText suffix) const {
  const ControlAction& a = controlActions[size_t(action)];
  return std::string(prefix.in(english_)) + '"' + std::string(english_ ? a.labelEn : a.labelPt) + '"' +
         std::string(suffix.in(english_));
}

// The keys and pad buttons held now are recorded, so the Enter or click that chose the row is not
// taken as the new binding. With no pad reader, the pad is read as 0.
void OptionsModel::startRebind(int row, const platform::KeysDown& keys) {
  if (row < 0 || row >= kActionCount) return;
  const int a = listRowActions[size_t(row)];
  capturing = true;
  captureAction = a;
  keySnapshot = keys;
  padSnapshot = readPadButtons_ ? readPadButtons_() : 0;
  hint_ = isStickAction(a) ? quoted(kStickPromptPrefix, a, kStickPromptSuffix)
                           : quoted(kButtonPromptPrefix, a, kButtonPromptSuffix);
}

void OptionsModel::endWait(std::string text) {
  capturing = false;
  hint_ = std::move(text);
}

void OptionsModel::bindKey(int code) {
  settings_.keyboardKeys[size_t(captureAction)] = static_cast<u8>(code);
  finishRebind(true);
}

// Checks run in a fixed order. Mouse buttons come first, and only while the pointer is over the
// list. Keys come next, from kFirstScannedKey up, and the lowest newly pressed code wins. Pad
// buttons come last, and never for a stick action. A released key or button has its snapshot entry
// cleared, so pressing it again counts as new.
void OptionsModel::pollRebind(const platform::KeysDown& keys, bool overList) {
  if (!capturing || captureAction < 0 || captureAction >= kActionCount) return;
  for (const int button : kMouseButtons) {
    if (!keys[size_t(button)]) {
      keySnapshot[size_t(button)] = false;
    } else if (!keySnapshot[size_t(button)] && overList) {
      if (button == vk::kLeftButton) skipNextClick = true;
      bindKey(button);
      return;
    }
  }
  for (int v = kFirstScannedKey; v < int(keys.size()); ++v) {
    if (!keys[size_t(v)]) {
      keySnapshot[size_t(v)] = false;
      continue;
    }
    // A key held since the capture began is skipped, and so are the side-specific modifiers. Those
    // reach this point after their general codes, which is why the general codes are the ones
    // bound.
    if (keySnapshot[size_t(v)] || (v >= kFirstSideKey && v <= kLastSideKey)) continue;
    // Esc cancels, the dialog's own keys are refused, and any other key is bound. In all three
    // cases the scan stops at this first new key.
    if (v == vk::kEscape) {
      endWait(std::string(kCancelled.in(english_)));
    } else if (std::find(kPortKeys.begin(), kPortKeys.end(), v) != kPortKeys.end()) {
      endWait(std::string(kRefused.in(english_)));
    } else {
      bindKey(v);
    }
    return;
  }
  if (isStickAction(captureAction)) return;
  const u16 now = readPadButtons_ ? readPadButtons_() : 0;
  // fresh holds buttons pressed now that were not held at the snapshot. Anding the snapshot with
  // now drops buttons that have been let go. For example, a snapshot of 0x0010 and now of 0x0011
  // give fresh 0x0001 and a snapshot of 0x0010.
  const u16 fresh = static_cast<u16>(now & ~padSnapshot);
  padSnapshot &= now;
  if (fresh != 0) {
    // fresh & -fresh keeps only the lowest set bit, so one button is bound even when several are
    // pressed together. For example, 0x0006 becomes 0x0002.
    settings_.padButtonMasks[size_t(captureAction)] = static_cast<u16>(fresh & -fresh);
    finishRebind(false);
  }
}

// The new binding is saved before the clash check, so a clash only warns and never undoes the
// binding. Keyboard bindings are compared across all actions. Pad masks are compared only among
// button actions. Only the first clashing action is named.
void OptionsModel::finishRebind(bool keyboard) {
  settings_.save();
  const int a = captureAction;
  for (int i = 0; i < kActionCount; ++i) {
    if (i == a) continue;
    const bool same = keyboard ? settings_.keyboardKeys[size_t(i)] == settings_.keyboardKeys[size_t(a)]
                               : i < kButtonActionCount && settings_.padButtonMasks[size_t(i)] ==
                                                               settings_.padButtonMasks[size_t(a)];
    if (same) {
      endWait(quoted(kClashPrefix, i, kClashSuffix));
      return;
    }
  }
  endWait(std::string(kDone.in(english_)));
}
