/*
 * Draws the dialog's controls onto an SDL surface, using SDL_ttf for text, and supplies the
 * geometry the dialog's input code uses for hit tests. headerRects, listRowRect, listRowAt,
 * openItemsRect and openItemAt compute the same rectangles the painting methods draw, so a click
 * lands on what is shown; if one side changes, the other must change with it. Each painting method
 * builds its control from solid filled and outlined rectangles, then draws text clipped to the
 * control. headerRects only measures text through the font, so the dialog calls it on a painter
 * with no surface.
 */
#include "platform/linux/dialog_painter.h"

#include <algorithm>

namespace platform {

namespace {

constexpr int kTextPad = 6;     // text from a control's left edge
constexpr int kTabPad = 10;     // on each side of a tab's name
constexpr int kArrowWidth = 18; // the drop-down button
// The check mark's strokes inside the box, as (x, y) steps of 2 x 2 pixels.
constexpr int kMark[][2] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}};

// Rect stores right and bottom edges while SDL_Rect stores width and height, so the size is
// converted here.
SDL_Rect sdlRect(const Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

// For example, at(10, 20, 5, 3) is {10, 20, 15, 23}.
Rect at(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

}  // namespace

// Right and bottom edges are exclusive: with left 10 and right 15, x from 10 to 14 hits.
bool contains(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void DialogPainter::fill(const Rect& r, Colour c) {
  const SDL_Rect s = sdlRect(r);
  SDL_FillRect(surface_, &s, SDL_MapRGB(surface_->format, c.r, c.g, c.b));
}

void DialogPainter::outline(const Rect& r, Colour c) {
  // The four strips are 1 pixel wide and lie inside r, so the border covers the rectangle's own
  // edge pixels.
  fill({r.left, r.top, r.right, r.top + 1}, c);
  fill({r.left, r.bottom - 1, r.right, r.bottom}, c);
  fill({r.left, r.top, r.left + 1, r.bottom}, c);
  fill({r.right - 1, r.top, r.right, r.bottom}, c);
}

int DialogPainter::textWidth(const std::string& utf8) {
  int w = 0, h = 0;
  // An empty string and a measuring error both give 0; button() then centres an empty caption at
  // the middle of the control.
  if (utf8.empty() || TTF_SizeUTF8(font_, utf8.c_str(), &w, &h) != 0) return 0;
  return w;
}

void DialogPainter::text(int x, int y, const std::string& utf8, Colour c, const Rect& clip) {
  if (utf8.empty()) return;
  SDL_Surface* t = TTF_RenderUTF8_Blended(font_, utf8.c_str(), {c.r, c.g, c.b, 255});
  if (t == nullptr) return;
  const SDL_Rect clipRect = sdlRect(clip);
  SDL_SetClipRect(surface_, &clipRect);
  SDL_Rect to{x, y, t->w, t->h};
  SDL_BlitSurface(t, nullptr, surface_, &to);
  // The clip is reset so that later fills on the shared surface are not cut to this text's
  // rectangle.
  SDL_SetClipRect(surface_, nullptr);
  SDL_FreeSurface(t);
}

void DialogPainter::wrappedText(const Rect& r, const std::string& utf8, Colour c) {
  if (utf8.empty()) return;
  // Lines wrap at r's width; text taller than r is cut off by the clip.
  SDL_Surface* t = TTF_RenderUTF8_Blended_Wrapped(font_, utf8.c_str(), {c.r, c.g, c.b, 255}, Uint32(r.width()));
  if (t == nullptr) return;
  const SDL_Rect clipRect = sdlRect(r);
  SDL_SetClipRect(surface_, &clipRect);
  SDL_Rect to{r.left, r.top, t->w, t->h};
  SDL_BlitSurface(t, nullptr, surface_, &to);
  SDL_SetClipRect(surface_, nullptr);
  SDL_FreeSurface(t);
}

std::vector<Rect> DialogPainter::headerRects(const DialogControl& c) {
  std::vector<Rect> out;
  // Headers start 2 pixels in and lie side by side, each its name's width plus kTabPad on both
  // sides, so a 40-pixel name gives a 60-pixel header.
  int x = c.rect.left + 2;
  for (const std::string& name : c.items) {
    const int w = textWidth(name) + 2 * kTabPad;
    out.push_back(at(x, c.rect.top, w, kTabHeaderHeight));
    x += w;
  }
  return out;
}

void DialogPainter::tabs(const DialogControl& c, int selected) {
  // The page starts one pixel above the headers' bottom edge, so its top border and their bottom
  // borders share a line.
  const Rect page{c.rect.left, c.rect.top + kTabHeaderHeight - 1, c.rect.right, c.rect.bottom};
  fill(page, dialog_colour::kWindow);
  outline(page, dialog_colour::kBorder);
  const std::vector<Rect> headers = headerRects(c);
  for (size_t i = 0; i < headers.size(); ++i) {
    const bool on = int(i) == selected;
    // The selected header stands 2 pixels higher and opens into the page.
    const Rect h = on ? Rect{headers[i].left, headers[i].top, headers[i].right, headers[i].bottom}
                      : Rect{headers[i].left, headers[i].top + 2, headers[i].right, headers[i].bottom - 1};
    fill(h, on ? dialog_colour::kWindow : dialog_colour::kFace);
    outline(h, dialog_colour::kBorder);
    // A strip two pixels high over the selected header's bottom border and the page's top border
    // erases the line between them.
    if (on) fill({h.left + 1, h.bottom - 1, h.right - 1, h.bottom + 1}, dialog_colour::kWindow);
    text(h.left + kTabPad, h.top + 3, c.items[i], dialog_colour::kText, h);
  }
}

Rect listRowRect(const DialogControl& list, int row) {
  // Row -1 is the header. Row r starts below the header after r rows, 1 pixel inside the outline.
  const int top = list.rect.top + 1 + (row < 0 ? 0 : kListHeaderHeight + row * kListRowHeight);
  return {list.rect.left + 1, top, list.rect.right - 1, top + (row < 0 ? kListHeaderHeight : kListRowHeight)};
}

int listRowAt(const DialogControl& list, int rowCount, int x, int y) {
  for (int r = 0; r < rowCount; ++r) {
    const Rect rect = listRowRect(list, r);
    // Rows that would reach past the inner bottom edge are not hit, matching list(), which stops
    // drawing at the same row.
    if (rect.bottom > list.rect.bottom - 1) break;
    if (contains(rect, x, y)) return r;
  }
  return -1;
}

void DialogPainter::list(const DialogControl& c, const std::vector<std::vector<std::string>>& rows, int selectedRow) {
  fill(c.rect, dialog_colour::kWindow);
  outline(c.rect, dialog_colour::kBorder);
  const Rect inner{c.rect.left + 1, c.rect.top + 1, c.rect.right - 1, c.rect.bottom - 1};
  const Rect header = listRowRect(c, -1);
  fill({header.left, header.bottom - 1, header.right, header.bottom}, dialog_colour::kGrid);
  for (int r = 0; r < int(rows.size()); ++r) {
    const Rect row = listRowRect(c, r);
    if (row.bottom > inner.bottom) break;
    const bool on = r == selectedRow;
    if (on) fill(row, dialog_colour::kSelection);
    fill({row.left, row.bottom - 1, row.right, row.bottom}, dialog_colour::kGrid);
    int x = row.left;
    // A row with fewer cells than columns leaves the rest empty, and the last cell is cut at the
    // inner right edge.
    for (size_t col = 0; col < c.columnWidths.size() && col < rows[size_t(r)].size(); ++col) {
      const Rect cell{x, row.top, std::min(x + c.columnWidths[col], inner.right), row.bottom};
      text(cell.left + kTextPad, cell.top + 1, rows[size_t(r)][col],
           on ? dialog_colour::kSelectedText : dialog_colour::kText, cell);
      x += c.columnWidths[col];
    }
  }
  // Column titles and the grid's upright lines.
  int x = header.left;
  for (size_t col = 0; col < c.columnWidths.size(); ++col) {
    const Rect cell{x, header.top, std::min(x + c.columnWidths[col], inner.right), header.bottom};
    if (col < c.items.size()) text(cell.left + kTextPad, cell.top + 3, c.items[col], dialog_colour::kText, cell);
    x += c.columnWidths[col];
    // The upright line sits on each column's last pixel and is skipped once the columns reach the
    // inner right edge.
    if (x < inner.right) fill({x - 1, header.top, x, inner.bottom}, dialog_colour::kGrid);
  }
}

void DialogPainter::checkBox(const DialogControl& c, bool ticked) {
  const int top = c.rect.top + (c.rect.height() - kCheckBoxSide) / 2;
  const Rect box = at(c.rect.left, top, kCheckBoxSide, kCheckBoxSide);
  fill(box, dialog_colour::kWindow);
  outline(box, dialog_colour::kMark);
  if (ticked) {
    // Each step of the mark is filled as a block 2 wide and 3 high, shifted 1 left and 2 up from
    // its point.
    for (const auto& [x, y] : kMark) fill(at(box.left + x - 1, box.top + y - 2, 2, 3), dialog_colour::kMark);
  }
  text(box.right + 5, c.rect.top + 3, c.text, dialog_colour::kText, c.rect);
}

void DialogPainter::dropDown(const DialogControl& c, int selection) {
  const Rect box = at(c.rect.left, c.rect.top, c.rect.width(), kDropDownHeight);
  fill(box, dialog_colour::kWindow);
  outline(box, dialog_colour::kBorder);
  // A selection out of range leaves the box empty but still draws the arrow.
  if (selection >= 0 && selection < int(c.items.size()))
    text(box.left + kTextPad, box.top + 3, c.items[size_t(selection)], dialog_colour::kText,
         {box.left, box.top, box.right - kArrowWidth, box.bottom});
  // The arrow: a triangle of shrinking rows.
  const int cx = box.right - kArrowWidth / 2, cy = box.top + kDropDownHeight / 2 - 2;
  // Four rows, 8, 6, 4 and 2 pixels wide, each narrower one lower down, form the triangle.
  for (int i = 0; i < 4; ++i) fill({cx - 4 + i, cy + i, cx + 4 - i, cy + i + 1}, dialog_colour::kMark);
}

Rect openItemsRect(const DialogControl& c, int clientHeight) {
  // The open list takes the control's height below its box, at most one row per item.
  const int rows = std::max(std::min(int(c.items.size()), (c.rect.height() - kDropDownHeight) / kDropItemHeight), 0);
  // The 2 extra pixels are the outline at the top and bottom.
  const int height = rows * kDropItemHeight + 2;
  const int below = c.rect.top + kDropDownHeight;
  // When the list would run past the client area's bottom it opens above the control instead, but
  // never above y = 0.
  const int top = below + height > clientHeight ? std::max(c.rect.top - height, 0) : below;
  return at(c.rect.left, top, c.rect.width(), height);
}

int openItemAt(const DialogControl& c, int clientHeight, int x, int y) {
  const Rect r = openItemsRect(c, clientHeight);
  if (!contains(r, x, y)) return -1;
  // The 1 is the top outline; the range check below turns away the bottom border pixel, which
  // would compute to one past the last row.
  const int item = (y - r.top - 1) / kDropItemHeight;
  return item >= 0 && item < (r.height() - 2) / kDropItemHeight ? item : -1;
}

void DialogPainter::openItems(const DialogControl& c, int clientHeight, int selection) {
  const Rect r = openItemsRect(c, clientHeight);
  fill(r, dialog_colour::kWindow);
  outline(r, dialog_colour::kMark);
  // This is the same row count openItemsRect chose, which never exceeds items.size(), so
  // c.items[i] stays in range.
  const int rows = (r.height() - 2) / kDropItemHeight;
  for (int i = 0; i < rows; ++i) {
    const Rect item = at(r.left + 1, r.top + 1 + i * kDropItemHeight, r.width() - 2, kDropItemHeight);
    const bool on = i == selection;
    if (on) fill(item, dialog_colour::kSelection);
    text(item.left + kTextPad - 1, item.top + 1, c.items[size_t(i)], on ? dialog_colour::kSelectedText : dialog_colour::kText,
         item);
  }
}

void DialogPainter::button(const DialogControl& c, bool pressed) {
  fill(c.rect, pressed ? dialog_colour::kGrid : dialog_colour::kButton);
  outline(c.rect, dialog_colour::kBorder);
  const int w = textWidth(c.text);
  // Both axes are centred: x by the caption's width and y by the font's line height.
  text(c.rect.left + (c.rect.width() - w) / 2, c.rect.top + (c.rect.height() - TTF_FontHeight(font_)) / 2, c.text,
       dialog_colour::kText, c.rect);
}

}  // namespace platform
