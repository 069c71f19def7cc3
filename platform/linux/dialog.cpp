// The dialog's modal loop on SDL: it waits for events, and every 15 ms while
// the model waits for a key it reads the whole keyboard and the mouse
// buttons, with the presses met since the last read. Keyboard moves between controls belong to the Windows view; here
// the list takes Up, Down and Enter.
#include "platform/linux/dialog.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <vector>

#include "platform/linux/dialog_painter.h"
#include "platform/linux/sdl_keys.h"

namespace platform {

namespace {

constexpr int kFontPixels = 12;  // the size of the system's message font
constexpr int kIdleWaitMs = 250;

// The side-specific codes that only the keyboard's whole state tells.
constexpr ScancodeKey kSideKeys[] = {
    {SDL_SCANCODE_LSHIFT, 0xA0}, {SDL_SCANCODE_RSHIFT, 0xA1}, {SDL_SCANCODE_LCTRL, 0xA2},
    {SDL_SCANCODE_RCTRL, 0xA3},  {SDL_SCANCODE_LALT, 0xA4},   {SDL_SCANCODE_RALT, 0xA5},
};
constexpr int kVkUp = 0x26;
constexpr int kVkDown = 0x28;
constexpr int kVkEnter = 0x0D;

// The file of the font fontconfig chooses for "sans-serif"; empty without one.
std::string sansSerifFile() {
  std::string path;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (pattern != nullptr) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
        path = reinterpret_cast<const char*>(file);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return path;
}

class SdlDialog {
public:
  SdlDialog(SDL_Window* owner, DialogModel& model, TTF_Font* font) : owner_(owner), model_(model), font_(font) {
    SDL_AddEventWatch(notePress, this);
  }
  ~SdlDialog() {
    SDL_DelEventWatch(notePress, this);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }

  bool open(std::string& error) {
    int ox = 0, oy = 0, ow = 0, oh = 0;
    SDL_GetWindowPosition(owner_, &ox, &oy);
    SDL_GetWindowSize(owner_, &ow, &oh);
    const Size client = model_.clientSize();
    // Centred on the game window.
    window_ = SDL_CreateWindow(model_.caption().c_str(), ox + (ow - client.width) / 2, oy + (oh - client.height) / 2,
                               client.width, client.height, SDL_WINDOW_SHOWN);
    if (window_ == nullptr) {
      error = SDL_GetError();
      return false;
    }
    SDL_SetWindowModalFor(window_, owner_);
    SDL_RaiseWindow(window_);
    return true;
  }

  // The modal loop; events that must reach the game loop are left in `deferred`.
  void run(std::vector<SDL_Event>& deferred) {
    Uint32 nextTick = SDL_GetTicks() + kDialogTickMs;
    bool wasWaiting = false;
    paint();
    while (!model_.closed()) {
      const bool waiting = model_.waiting();
      if (waiting && !wasWaiting) nextTick = SDL_GetTicks() + kDialogTickMs;
      wasWaiting = waiting;
      const Uint32 now = SDL_GetTicks();
      const int timeout = waiting ? int(SDL_TICKS_PASSED(now, nextTick) ? 0 : nextTick - now) : kIdleWaitMs;
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, timeout) != 0) {
        if (endsTheLoop(e)) {
          deferred.push_back(e);
          model_.closeRequested();
          break;
        }
        handle(e);
        // A game window switched to full screen must not cover the dialog.
        if (e.type == SDL_MOUSEBUTTONUP) SDL_RaiseWindow(window_);
        paint();
      }
      if (model_.waiting() && SDL_TICKS_PASSED(SDL_GetTicks(), nextTick)) {
        nextTick = SDL_GetTicks() + kDialogTickMs;
        SDL_PumpEvents();
        model_.tick(keysDown(), overList());
        if (!model_.waiting()) paint();
      }
    }
  }

private:
  // Every press as SDL takes it in: a key or a button let go again before the
  // next read of the keyboard's state (a busy machine reads late) still counts
  // as down once.
  static int SDLCALL notePress(void* self, SDL_Event* e) {
    KeysDown& pressed = static_cast<SdlDialog*>(self)->pressedSinceRead_;
    if (e->type == SDL_KEYDOWN && e->key.repeat == 0) {
      pressed[kKeyTable[size_t(e->key.keysym.scancode) % kKeyTable.size()]] = true;
      for (const ScancodeKey& k : kSideKeys)
        if (k.scancode == e->key.keysym.scancode) pressed[k.key] = true;
    } else if (e->type == SDL_MOUSEBUTTONDOWN) {
      pressed[size_t(buttonKey(e->button.button))] = true;
    }
    pressed[0] = false;  // no key
    return 0;
  }

  bool endsTheLoop(const SDL_Event& e) const {
    if (e.type == SDL_QUIT) return true;
    // The game window closed by the window manager.
    return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
           e.window.windowID == SDL_GetWindowID(owner_);
  }

  // Static texts share the id -1: none of them is ever meant.
  const DialogControl* control(int id) const {
    if (id < 0) return nullptr;
    for (const DialogControl& c : model_.controls())
      if (c.id == id) return &c;
    return nullptr;
  }
  bool shown(const DialogControl& c) const { return c.tab == kEveryTab || c.tab == model_.tab(); }

  // The keys and buttons down now or pressed since the last call.
  KeysDown keysDown() {
    KeysDown keys = pressedSinceRead_;
    pressedSinceRead_ = {};
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count && sc < int(kKeyTable.size()); ++sc) {
      if (state[sc] != 0 && kKeyTable[size_t(sc)] != 0) keys[kKeyTable[size_t(sc)]] = true;
    }
    for (const ScancodeKey& k : kSideKeys)
      if (k.scancode < count && state[k.scancode] != 0) keys[k.key] = true;
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    keys[0x01] = (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    keys[0x02] = (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
    keys[0x04] = (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
    return keys;
  }

  bool overList() const {
    if (SDL_GetMouseFocus() != window_ || model_.tab() != listTab()) return false;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const DialogControl* list = listControl();
    return list != nullptr && contains(list->rect, x, y);
  }

  const DialogControl* listControl() const {
    for (const DialogControl& c : model_.controls())
      if (c.kind == ControlKind::kList) return &c;
    return nullptr;
  }
  int listTab() const {
    const DialogControl* list = listControl();
    return list != nullptr ? list->tab : kEveryTab;
  }

  void handle(const SDL_Event& e) {
    if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(window_) &&
        e.window.event == SDL_WINDOWEVENT_CLOSE) {
      model_.closeRequested();
    } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.windowID == SDL_GetWindowID(window_) &&
               e.button.button == SDL_BUTTON_LEFT) {
      mouseDown(e.button.x, e.button.y);
    } else if (e.type == SDL_MOUSEBUTTONUP && e.button.windowID == SDL_GetWindowID(window_) &&
               e.button.button == SDL_BUTTON_LEFT) {
      mouseUp(e.button.x, e.button.y);
    } else if (e.type == SDL_KEYDOWN && e.key.windowID == SDL_GetWindowID(window_)) {
      keyDown(kKeyTable[size_t(e.key.keysym.scancode) % kKeyTable.size()]);
    }
  }

  void mouseDown(int x, int y) {
    pressed_ = -1;
    if (openDrop_ >= 0) {
      const DialogControl* c = control(openDrop_);
      const int item = c != nullptr ? openItemAt(*c, model_.clientSize().height, x, y) : -1;
      openDrop_ = -1;
      if (item >= 0) model_.itemChosen(c->id, item);
      return;
    }
    for (const DialogControl& c : model_.controls()) {
      if (c.kind == ControlKind::kTabs) {
        DialogPainter painter(nullptr, font_);
        const std::vector<Rect> headers = painter.headerRects(c);
        for (size_t t = 0; t < headers.size(); ++t) {
          if (contains(headers[t], x, y)) {
            if (int(t) != model_.tab()) model_.tabSelected(int(t));
            return;
          }
        }
        continue;
      }
      if (!shown(c) || !contains(hitRect(c), x, y)) continue;
      switch (c.kind) {
        case ControlKind::kList:
          if (const int row = listRowAt(c, model_.rowCount(), x, y); row >= 0) selectedRow_ = row;
          pressed_ = c.id;
          return;
        case ControlKind::kDropDown:
          openDrop_ = c.id;
          return;
        case ControlKind::kCheckBox:
        case ControlKind::kButton:
          pressed_ = c.id;
          return;
        default:
          break;
      }
    }
  }

  void mouseUp(int x, int y) {
    const int id = pressed_;
    pressed_ = -1;
    const DialogControl* c = control(id);
    if (c == nullptr || !shown(*c) || !contains(hitRect(*c), x, y)) return;
    switch (c->kind) {
      case ControlKind::kList:
        // As the list reports a click once the button is up.
        model_.listActivated(selectedRow_, true, keysDown());
        break;
      case ControlKind::kCheckBox:
        model_.checkBoxClicked(c->id, !model_.checked(c->id));
        break;
      case ControlKind::kButton:
        model_.buttonClicked(c->id, selectedRow_);
        break;
      default:
        break;
    }
  }

  void keyDown(int key) {
    // The keys the model waits for are its own.
    if (model_.waiting() || model_.tab() != listTab()) return;
    if (key == kVkUp) selectedRow_ = std::max(selectedRow_ - 1, 0);
    if (key == kVkDown) selectedRow_ = std::min(selectedRow_ + 1, model_.rowCount() - 1);
    if (key == kVkEnter) model_.listActivated(selectedRow_, false, keysDown());
  }

  static Rect hitRect(const DialogControl& c) {
    if (c.kind != ControlKind::kDropDown) return c.rect;
    return {c.rect.left, c.rect.top, c.rect.right, c.rect.top + kDropDownHeight};
  }

  void paint() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    DialogPainter p(surface, font_);
    p.fill({0, 0, surface->w, surface->h}, dialog_colour::kFace);
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < model_.rowCount(); ++r) rows.push_back(model_.row(r));
    for (const DialogControl& c : model_.controls()) {
      if (c.kind == ControlKind::kTabs) {
        p.tabs(c, model_.tab());
        continue;
      }
      if (!shown(c)) continue;
      switch (c.kind) {
        case ControlKind::kList: p.list(c, rows, selectedRow_); break;
        case ControlKind::kStatic:
          if (c.id >= 0) {
            p.wrappedText(c.rect, model_.text(c.id), dialog_colour::kText);
          } else {
            p.text(c.rect.left, c.rect.top + 2, c.text, dialog_colour::kText, c.rect);
          }
          break;
        case ControlKind::kCheckBox: p.checkBox(c, model_.checked(c.id)); break;
        case ControlKind::kDropDown: p.dropDown(c, model_.selection(c.id)); break;
        case ControlKind::kButton: p.button(c, pressed_ == c.id); break;
        case ControlKind::kTabs: break;
      }
    }
    // An open item list lies over everything.
    if (const DialogControl* c = control(openDrop_)) p.openItems(*c, model_.clientSize().height, model_.selection(c->id));
    SDL_UpdateWindowSurface(window_);
  }

  SDL_Window* owner_;
  DialogModel& model_;
  TTF_Font* font_;
  SDL_Window* window_ = nullptr;
  int selectedRow_ = -1;
  int pressed_ = -1;   // the control under a left button held down
  int openDrop_ = -1;  // the drop-down list whose items are open
  KeysDown pressedSinceRead_{};
};

}  // namespace

bool runSdlDialog(SDL_Window* owner, DialogModel& model, std::string& error) {
  const std::string fontFile = sansSerifFile();
  if (fontFile.empty()) {
    error = "no sans-serif font found through fontconfig";
    return false;
  }
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    error = TTF_GetError();
    return false;
  }
  TTF_Font* font = TTF_OpenFont(fontFile.c_str(), kFontPixels);
  if (font == nullptr) {
    error = "cannot open the font " + fontFile + ": " + TTF_GetError();
    TTF_Quit();
    return false;
  }
  std::vector<SDL_Event> deferred;
  {
    SdlDialog dialog(owner, model, font);
    if (!dialog.open(error)) {
      TTF_CloseFont(font);
      TTF_Quit();
      return false;
    }
    dialog.run(deferred);
  }
  TTF_CloseFont(font);
  TTF_Quit();
  for (SDL_Event& e : deferred) SDL_PushEvent(&e);
  return true;
}

}  // namespace platform
