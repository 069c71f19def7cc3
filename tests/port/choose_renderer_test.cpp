// The renderer choice at start-up: the graphics-card renderer is made on the
// game's window at the asked scale and the program says which renderer draws;
// --software asks for none.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ee/memory.h"
#include "gs/graphics.h"
#include "port/machine.h"
#include "port/run_options.h"
#include "support/quiet_gs_renderer.h"

namespace {

// A renderer that notes the window and scale it was made on, and draws or not.
struct NotingRenderer final : testing_support::QuietGsRenderer {
  struct Notes {
    int made = 0;
    void* window = nullptr;
    int scale = 0;
  };
  NotingRenderer(Notes& notes, bool works) : notes_(notes), works_(works) {}
  bool init(void* window, int scale, std::string& error) override {
    notes_.window = window;
    notes_.scale = scale;
    if (!works_) error = "the card is out to lunch";
    return works_;
  }

  Notes& notes_;
  bool works_;
};

TEST(ChooseRenderer, TheRendererIsMadeOnTheGameWindowAndSaysWhoDraws) {
  const struct Case {
    bool software, works;
    const char* said;
  } cases[] = {
      {false, true, "drawing on the graphics card\n"},
      {false, false, "drawing on the CPU: the card is out to lunch\n"},
      {true, true, ""},
  };
  for (const Case& c : cases) {
    auto memory = std::make_unique<Memory>();
    Graphics graphics(*memory);
    NotingRenderer::Notes notes;
    graphics.gs.makeRenderer = [&notes, &c] {
      ++notes.made;
      return std::make_unique<NotingRenderer>(notes, c.works);
    };
    RunOptions options;
    options.headless = true;
    options.scale = 3;
    options.software = c.software;
    int window = 0;
    testing::internal::CaptureStdout();
    chooseRenderer(graphics, options, &window);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
    EXPECT_EQ(notes.made, c.software ? 0 : 1) << c.said;
    if (c.software) continue;
    EXPECT_EQ(notes.window, &window) << "the renderer presents into the game's window";
    EXPECT_EQ(notes.scale, 3);
    EXPECT_EQ(graphics.gs.renderer() != nullptr, c.works);
  }
}

}  // namespace
