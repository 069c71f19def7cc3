#pragma once
// The game window as the per-frame callback uses it: it shows a picture the
// CPU renderer read out, handles the messages waiting for the thread (hot
// keys, the options window) and tells when the player has closed it. The
// program's window implements it; a headless run has none.
#include <span>

#include "common/types.h"

class GameWindow {
public:
  virtual ~GameWindow() = default;

  // Shows width x height pixels, rows from the top, each with R in bits 0-7,
  // G in 8-15 and B in 16-23.
  virtual void present(std::span<const u32> pixels, u32 width, u32 height) = 0;
  // Handles every message waiting for the calling thread.
  virtual void pumpMessages() = 0;
  // Whether the window is gone (closed by the player); then it is not used again.
  virtual bool gone() const = 0;
  // The system's window that the graphics-card renderer presents into; null
  // when there is none.
  virtual void* systemWindow() const { return nullptr; }
};
