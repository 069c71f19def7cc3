/*
 * Tests two platform queries: the interface language, taken from the locale environment variables,
 * and the running program's path, which must be absolute and name this test binary.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/environment.h"

namespace {

// The locale variables, in the order they count.
class LocaleEnvironment : public testing_support::ClearedEnvironment {
public:
  LocaleEnvironment() : ClearedEnvironment({"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {}
};

}  // namespace

TEST(PlatformSystem, LanguageFollowsTheLocaleVariablesInOrder) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    const char* language;
  };
  // Each case gives the variables to set and the language expected. LANGUAGE comes before LC_ALL,
  // then LC_MESSAGES, then LANG, and an empty one is skipped. Only the code before '_' is
  // returned, "C" gives "en", and no variable gives "".
  const Case cases[] = {
      {{}, ""},
      {{{"LANG", "pt_BR.UTF-8"}}, "pt"},
      {{{"LANG", "C.UTF-8"}}, "en"},
      {{{"LANG", "pt_PT.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, "en"},
      {{{"LC_ALL", "pt_BR"}, {"LC_MESSAGES", "en_US"}}, "pt"},
      {{{"LANGUAGE", "pt_BR:en"}, {"LC_ALL", "de_DE"}}, "pt"},
      {{{"LANGUAGE", ""}, {"LANG", "fr_FR"}}, "fr"},
  };
  for (const Case& c : cases) {
    // A new scope for each case is made before any setenv, so each case sees only its own
    // variables. The empty first case expecting "" depends on this.
    LocaleEnvironment scope;
    for (const auto& [name, value] : c.env) setenv(name, value, 1);
    EXPECT_EQ(platform::uiLanguage(), c.language);
  }
}

TEST(PlatformSystem, ProgramPathIsThisTestProgram) {
  std::error_code ec;
  std::filesystem::path self = platform::programPath(ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_TRUE(self.is_absolute());
  EXPECT_EQ(self.filename(), "velmire_platform_tests");
}
