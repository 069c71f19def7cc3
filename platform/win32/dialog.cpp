// The dialog on Win32: class "velmire-controls", the model's controls as
// common controls (tab control, list view) and standard ones in the system's
// message font, a modal loop with IsDialogMessageW so that Tab and the arrow
// keys move between controls, and timer 1 at 15 ms while the model waits.
#include "platform/win32/dialog.h"

#include <commctrl.h>

#include <vector>

#include "platform/win32/wide.h"

namespace platform {

namespace {

constexpr wchar_t kClassName[] = L"velmire-controls";
// A popup with a border, a system menu and a dialog frame, shown at creation.
constexpr DWORD kStyle = WS_POPUPWINDOW | WS_VISIBLE | WS_DLGFRAME;
constexpr UINT_PTR kTimer = 1;

// UTF-16 for every text of the model's UTF-8 tables.
std::wstring toWide(const std::string& utf8) { return widen(utf8); }

// State of the one open dialog. It lives on runWin32Dialog's stack and the window procedure
// reaches it through current.
struct OptionsWindow {
  DialogModel& model;
  HWND window = nullptr;
  HWND list = nullptr;
  HWND tabs = nullptr;
  HWND gameWindow = nullptr;
  HFONT font = nullptr;
  std::vector<std::pair<const DialogControl*, HWND>> controls;  // every child but the tab control
  std::vector<std::vector<std::string>> rows;                   // the list's texts as shown
  bool timerOn = false;
  bool closed = false;
};

// The window procedure has no other way to find the record. It is set before CreateWindowExW so
// that WM_CREATE already sees it.
OptionsWindow* current = nullptr;  // the open dialog; null while none is open

bool registerClass() {
  // Initialized once per process; a failed registration is remembered, and later calls return
  // false without trying again.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.lpfnWndProc = optionsWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
  }();
  return registered;
}

int selectedRow(const OptionsWindow& w) {
  // Searching from -1 returns the first selected row, or -1 when none is selected.
  return static_cast<int>(SendMessageW(w.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

KeysDown asyncKeys() {
  KeysDown keys{};
  // The high bit means the key is down now. Virtual-key codes run from 1 to size-1, and index 0
  // stays false.
  for (int v = 1; v < int(keys.size()); ++v) keys[size_t(v)] = (GetAsyncKeyState(v) & 0x8000) != 0;
  return keys;
}

bool cursorOverList(const OptionsWindow& w) {
  POINT p{};
  // True only when the window directly under the cursor is the list itself.
  return GetCursorPos(&p) && WindowFromPoint(p) == w.list;
}

void setCell(HWND list, int row, int column, const std::string& text) {
  std::wstring wide = toWide(text);
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = wide.data();
  // The synchronous send reads wide while it is still alive.
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Columns 1 to 3 of a row, from the model.
void refreshBindingRow(OptionsWindow& w, int row) {
  // Only cells whose text differs from the cache are sent. Column 0, the label, is set when the
  // row is inserted and never here; rows[row] must already exist.
  std::vector<std::string> texts = w.model.row(row);
  for (size_t c = 1; c < texts.size(); ++c) {
    if (c >= w.rows[size_t(row)].size() || w.rows[size_t(row)][c] != texts[c]) setCell(w.list, row, int(c), texts[c]);
  }
  w.rows[size_t(row)] = std::move(texts);
}

void showOptionsTab(OptionsWindow& w, int tab) {
  for (const auto& [c, hwnd] : w.controls) {
    // Controls on every tab are left alone. The tab control is not in controls, so it is never
    // hidden.
    if (c->tab != kEveryTab) ShowWindow(hwnd, c->tab == tab ? SW_SHOW : SW_HIDE);
  }
}

// Everything the model may have changed: texts, rows, check boxes, the timer, the window's end.
void follow(OptionsWindow& w) {
  for (int r = 0; r < int(w.rows.size()); ++r) refreshBindingRow(w, r);
  for (const auto& [c, hwnd] : w.controls) {
    // A static with id 0 or above shows the model's text, while a negative id keeps the fixed text
    // it was created with. Text is set only when it differs from what is shown.
    if (c->kind == ControlKind::kStatic && c->id >= 0) {
      const std::wstring text = toWide(w.model.text(c->id));
      wchar_t shown[512] = {};
      GetWindowTextW(hwnd, shown, int(std::size(shown)));
      if (text != shown) SetWindowTextW(hwnd, text.c_str());
    } else if (c->kind == ControlKind::kCheckBox) {
      // The model's state overrides the automatic toggle of the check box.
      SendMessageW(hwnd, BM_SETCHECK, w.model.checked(c->id) ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  if (w.model.waiting() && !w.timerOn) {
    SetTimer(w.window, kTimer, kDialogTickMs, nullptr);
    w.timerOn = true;
  } else if (w.timerOn) {
    KillTimer(w.window, kTimer);
    w.timerOn = false;
  }
  // WM_DESTROY sets closed, so the window is destroyed only once.
  if (w.model.closed() && !w.closed) DestroyWindow(w.window);
}

HWND child(OptionsWindow& w, const wchar_t* className, const std::string& text, DWORD style, const DialogControl& c,
           DWORD exStyle = 0) {
  // The control's id becomes its child id, which WM_COMMAND reports back. w.font must already
  // exist.
  HWND hwnd = CreateWindowExW(exStyle, className, toWide(text).c_str(), WS_CHILD | style, c.rect.left, c.rect.top,
                              c.rect.width(), c.rect.height(), w.window,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), TRUE);
  return hwnd;
}

DWORD visibleOn(const DialogControl& c, int tab) { return c.tab == kEveryTab || c.tab == tab ? WS_VISIBLE : 0; }

void createList(OptionsWindow& w, const DialogControl& c, int tab) {
  // Report view with one selection, kept visible while another control has the focus.
  w.list = child(w, WC_LISTVIEWW, "", visibleOn(c, tab) | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                 c, WS_EX_CLIENTEDGE);
  SendMessageW(w.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  // Only as many columns as both titles and widths give: 4 titles and 3 widths make 3 columns.
  for (size_t i = 0; i < c.items.size() && i < c.columnWidths.size(); ++i) {
    std::wstring title = toWide(c.items[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = c.columnWidths[i];
    column.pszText = title.data();
    column.iSubItem = int(i);
    SendMessageW(w.list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  // Empty cached rows make the first refreshBindingRow send every cell.
  w.rows.assign(size_t(w.model.rowCount()), {});
  for (int r = 0; r < w.model.rowCount(); ++r) {
    // at(0) throws when the model gives a row with no texts.
    std::wstring label = toWide(w.model.row(r).at(0));
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = label.data();
    SendMessageW(w.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    refreshBindingRow(w, r);
  }
}

// The controls in the model's order, the tab's own created hidden.
void createOptionsControls(OptionsWindow& w) {
  // The system's message font. It is deleted on WM_DESTROY, after the children that use it are
  // gone.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  w.font = CreateFontIndirectW(&metrics.lfMessageFont);
  // The model's current tab; only its controls and those on every tab start visible.
  const int tab = w.model.tab();
  for (const DialogControl& c : w.model.controls()) {
    HWND hwnd = nullptr;
    switch (c.kind) {
      case ControlKind::kTabs:
        w.tabs = child(w, WC_TABCONTROLW, "", WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, c);
        for (size_t i = 0; i < c.items.size(); ++i) {
          std::wstring name = toWide(c.items[i]);
          TCITEMW item{};
          item.mask = TCIF_TEXT;
          item.pszText = name.data();
          SendMessageW(w.tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
        SendMessageW(w.tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
        // continue keeps the tab control out of controls.
        continue;
      case ControlKind::kList:
        createList(w, c, tab);
        hwnd = w.list;
        break;
      case ControlKind::kStatic:
        hwnd = child(w, L"STATIC", c.id >= 0 ? w.model.text(c.id) : c.text, visibleOn(c, tab), c);
        break;
      case ControlKind::kCheckBox:
        hwnd = child(w, L"BUTTON", c.text, visibleOn(c, tab) | BS_AUTOCHECKBOX | WS_TABSTOP, c);
        SendMessageW(hwnd, BM_SETCHECK, w.model.checked(c.id) ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      case ControlKind::kButton:
        hwnd = child(w, L"BUTTON", c.text, visibleOn(c, tab) | BS_PUSHBUTTON | WS_TABSTOP, c);
        break;
      case ControlKind::kDropDown: {
        hwnd = child(w, L"COMBOBOX", "", visibleOn(c, tab) | CBS_DROPDOWNLIST | WS_TABSTOP | (c.scrollBar ? WS_VSCROLL : 0),
                     c);
        for (const std::string& item : c.items) {
          const std::wstring wide = toWide(item);
          SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        }
        // The model's selection index; -1 leaves no item chosen.
        SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(w.model.selection(c.id)), 0);
        break;
      }
    }
    // The pointer stays valid only while the model's controls stay in place for the life of the
    // dialog.
    w.controls.emplace_back(&c, hwnd);
  }
  follow(w);
}

}  // namespace

// Messages that arrive while no dialog is open get the default handling. WM_CREATE arrives inside
// CreateWindowExW, before it returns, so window is set here.
LRESULT CALLBACK optionsWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  OptionsWindow* w = current;
  if (w == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      w->window = hwnd;
      createOptionsControls(*w);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTimer);
      w->timerOn = false;
      if (w->font != nullptr) DeleteObject(w->font);
      w->font = nullptr;
      // closed ends the modal loop. The model is told only when the close did not come from the
      // model itself.
      w->closed = true;
      if (!w->model.closed()) w->model.closeRequested();
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_NOTIFY: {
      const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
      if (n->hwndFrom == w->list && (n->code == NM_CLICK || n->code == NM_RETURN)) {
        // The flag is true for a click and false for Enter; the row is -1 when none is selected.
        w->model.listActivated(selectedRow(*w), n->code == NM_CLICK, asyncKeys());
      } else if (n->hwndFrom == w->tabs && n->code == TCN_SELCHANGE) {
        const int tab = static_cast<int>(SendMessageW(w->tabs, TCM_GETCURSEL, 0, 0));
        w->model.tabSelected(tab);
        // The model may settle on a tab other than the one clicked, so its own tab is the one
        // shown.
        showOptionsTab(*w, w->model.tab());
      } else {
        break;
      }
      follow(*w);
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      HWND from = reinterpret_cast<HWND>(lParam);
      const DialogControl* c = nullptr;
      for (const auto& [control, handle] : w->controls)
        if (handle == from && from != nullptr) c = control;
      if (c == nullptr) break;
      if (c->kind == ControlKind::kCheckBox && code == BN_CLICKED) {
        // An automatic check box has already toggled when BN_CLICKED arrives, so BM_GETCHECK gives
        // its new state.
        w->model.checkBoxClicked(id, SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED);
      } else if (c->kind == ControlKind::kDropDown && code == CBN_SELCHANGE) {
        w->model.itemChosen(id, static_cast<int>(SendMessageW(from, CB_GETCURSEL, 0, 0)));
      } else if (c->kind == ControlKind::kButton && code == BN_CLICKED) {
        w->model.buttonClicked(id, selectedRow(*w));
      } else {
        break;
      }
      follow(*w);
      return 0;
    }
    case WM_TIMER:
      if (wParam != kTimer) break;
      // Each tick sees the live keys and whether the cursor is over the list.
      w->model.tick(asyncKeys(), cursorOverList(*w));
      follow(*w);
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
      // Static controls are painted on the window colour.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Runs the dialog modally over owner. It returns false with error set when the class is missing,
// another dialog is open or the window cannot be made, and true after the dialog closes.
bool runWin32Dialog(HWND owner, DialogModel& model, std::string& error) {
  if (!registerClass()) {
    error = "the class velmire-controls is not registered";
    return false;
  }
  if (current != nullptr) {
    error = "a dialog is open";
    return false;
  }
  OptionsWindow record{.model = model, .gameWindow = owner};
  current = &record;
  const Size client = model.clientSize();
  RECT adjusted{0, 0, client.width, client.height};
  // Turns the client size into the outer size for kStyle; the frame makes left and top negative.
  AdjustWindowRect(&adjusted, kStyle, FALSE);
  RECT g{};
  GetWindowRect(owner, &g);
  // Centres the dialog on the game window. With the game window from 100 to 900 and the adjusted
  // rect from -3 to 403, x = (100+900-3-403)/2 = 297, which is 500 minus half of 406.
  const int x = (g.left + g.right + adjusted.left - adjusted.right) / 2;
  const int y = (g.top + g.bottom + adjusted.top - adjusted.bottom) / 2;
  // Disabled before the dialog shows, as the system's own dialog boxes do.
  EnableWindow(owner, FALSE);
  HWND hwnd = CreateWindowExW(0, kClassName, toWide(model.caption()).c_str(), kStyle, x, y,
                              adjusted.right - adjusted.left, adjusted.bottom - adjusted.top, owner, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    // Undoes current and the disabling so that a later call can open a dialog.
    current = nullptr;
    error = "CreateWindowExW failed with error " + std::to_string(GetLastError());
    EnableWindow(owner, TRUE);
    return false;
  }
  MSG msg;
  while (!record.closed) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // The quit belongs to the game loop.
      PostQuitMessage(0);
      // DestroyWindow runs WM_DESTROY, which tells the model of the close.
      DestroyWindow(hwnd);
      break;
    }
    // Messages that IsDialogMessageW has taken are already handled and skip translation and
    // dispatch.
    if (!IsDialogMessageW(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  current = nullptr;
  // A dialog that opens again at once keeps the game window disabled: it
  // would otherwise take the keyboard and the mouse in between.
  if (!model.reopens()) {
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  return true;
}

}  // namespace platform
