#pragma once
// Draws standard controls into a software surface in the system's light
// colours: tab headers and page, a report list with a header and grid, static
// texts, check boxes, drop-down lists with their open item list, and push
// buttons. Text is SDL2_ttf's, in one sans-serif font.
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "platform/dialog.h"

namespace platform {

struct Colour {
  u8 r, g, b;
};

namespace dialog_colour {
inline constexpr Colour kFace{240, 240, 240};    // the window's background
inline constexpr Colour kWindow{255, 255, 255};  // pages, lists, boxes
inline constexpr Colour kText{0, 0, 0};
inline constexpr Colour kBorder{160, 160, 160};
inline constexpr Colour kGrid{220, 220, 220};
inline constexpr Colour kSelection{0, 120, 215};
inline constexpr Colour kSelectedText{255, 255, 255};
inline constexpr Colour kButton{225, 225, 225};
inline constexpr Colour kMark{32, 32, 32};  // check marks and arrows
}  // namespace dialog_colour

// Heights of the parts the painter and the hit tests share, in pixels.
inline constexpr int kTabHeaderHeight = 22;
inline constexpr int kListHeaderHeight = 22;
inline constexpr int kListRowHeight = 18;
inline constexpr int kDropDownHeight = 22;
inline constexpr int kDropItemHeight = 18;
inline constexpr int kCheckBoxSide = 13;

class DialogPainter {
public:
  DialogPainter(SDL_Surface* surface, TTF_Font* font) : surface_(surface), font_(font) {}

  void fill(const Rect& r, Colour c);
  void outline(const Rect& r, Colour c);
  // One line of text from (x, y), clipped to `clip`.
  void text(int x, int y, const std::string& utf8, Colour c, const Rect& clip);
  // Text broken into lines at the rectangle's width.
  void wrappedText(const Rect& r, const std::string& utf8, Colour c);
  int textWidth(const std::string& utf8);

  // The tab headers (their rectangles are headerRects) and the page below them.
  void tabs(const DialogControl& c, int selected);
  std::vector<Rect> headerRects(const DialogControl& c);
  void list(const DialogControl& c, const std::vector<std::vector<std::string>>& rows, int selectedRow);
  void checkBox(const DialogControl& c, bool ticked);
  void dropDown(const DialogControl& c, int selection);
  void openItems(const DialogControl& c, int clientHeight, int selection);
  void button(const DialogControl& c, bool pressed);

private:
  SDL_Surface* surface_;
  TTF_Font* font_;
};

// Where a list row lies (row -1: the header), and the row under a point (-1 for none).
Rect listRowRect(const DialogControl& list, int row);
int listRowAt(const DialogControl& list, int rowCount, int x, int y);
// The open item list of a drop-down list, below its box or, when it would pass
// the client height, above it; and the item under a point (-1 for none).
Rect openItemsRect(const DialogControl& c, int clientHeight);
int openItemAt(const DialogControl& c, int clientHeight, int x, int y);
bool contains(const Rect& r, int x, int y);

}  // namespace platform
