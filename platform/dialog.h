#pragma once
// A modal dialog of standard controls over the game window: tabs, a report
// list, static texts, check boxes, drop-down lists and push buttons at fixed
// client positions. A portable model describes the controls and their texts
// and takes every event; the system's view only draws what the model says and
// hands it what the player does. Texts are UTF-8.
#include <array>
#include <string>
#include <vector>

#include "common/types.h"
#include "platform/window.h"

namespace platform {

enum class ControlKind : u8 { kTabs, kList, kStatic, kCheckBox, kDropDown, kButton };

// Which tab shows a control.
inline constexpr int kEveryTab = -1;

struct DialogControl {
  ControlKind kind = ControlKind::kStatic;
  int id = -1;  // -1 for a static text nobody changes
  Rect rect;    // client pixels; a drop-down list's height is that of its open list
  int tab = kEveryTab;
  std::string text;                // static, check box, button
  std::vector<std::string> items;  // the tabs' names, the list's column titles, a drop-down list's items
  std::vector<int> columnWidths;   // list columns, in pixels
  bool scrollBar = false;          // a drop-down list with a vertical scroll bar
};

// Whether each virtual-key code (mouse buttons 1, 2 and 4 included) is down.
using KeysDown = std::array<bool, 256>;

class DialogModel {
public:
  virtual ~DialogModel() = default;

  virtual std::string caption() const = 0;
  virtual Size clientSize() const = 0;
  virtual const std::vector<DialogControl>& controls() const = 0;

  // What the view shows, read again after every event.
  virtual int tab() const = 0;
  virtual int rowCount() const = 0;
  virtual std::vector<std::string> row(int index) const = 0;  // one text per column
  virtual std::string text(int id) const = 0;                 // a static text that changes
  virtual bool checked(int id) const = 0;
  virtual int selection(int id) const = 0;  // of a drop-down list; -1 for none
  virtual bool waiting() const = 0;         // wants tick every 15 ms
  virtual bool closed() const = 0;
  // Closed only to open again at once: the owner stays disabled meanwhile.
  virtual bool reopens() const = 0;

  // What the player did. selectedRow is the list's selection, -1 for none.
  virtual void tabSelected(int tab) = 0;
  virtual void checkBoxClicked(int id, bool ticked) = 0;
  virtual void itemChosen(int id, int index) = 0;
  virtual void buttonClicked(int id, int selectedRow) = 0;
  // A click on the list (click) or Enter in it.
  virtual void listActivated(int selectedRow, bool click, const KeysDown& keys) = 0;
  // The 15 ms tick while waiting: the keys and buttons down now, and whether
  // the cursor lies over the list.
  virtual void tick(const KeysDown& keys, bool overList) = 0;
  virtual void closeRequested() = 0;
};

// The tick period while the model waits, in milliseconds.
inline constexpr int kDialogTickMs = 15;

}  // namespace platform
