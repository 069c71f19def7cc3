// The Setup program run as a player runs it: copied into the folders of an
// unpacked distribution, with a stand-in for Windows PowerShell in the system
// folder of this test's own Wine prefix. The stand-in writes down how it was
// started; message boxes are found by their caption and read back.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wine/windows_folders.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kCaption[] = L"Morvaine: Orvenhal - Setup";
constexpr wchar_t kScriptMissing[] =
    L"tools\\setup\\setup.ps1 was not found next to Setup.exe. Extract the whole zip and run it from "
    L"there.\n\ntools\\setup\\setup.ps1 n\u00e3o foi encontrado ao lado do Setup.exe. Extraia o zip "
    L"inteiro e rode-o de l\u00e1.";
constexpr wchar_t kPowershellFailed[] =
    L"Windows PowerShell could not be started.\n\nN\u00e3o foi poss\u00edvel abrir o Windows PowerShell.";
constexpr wchar_t kCommandStart[] =
    L"powershell.exe -NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -File \"";
constexpr auto kPatience = std::chrono::seconds(20);

using wine_lane::linuxFile;
using wine_lane::lower;
using wine_lane::systemPowershell;

void install(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::remove(to);
  fs::copy_file(from, to);
}

// What the stand-in wrote: its command line and its own path.
struct StubLog {
  std::wstring commandLine;
  std::wstring program;
};

// One start of the launcher, ended (by force, if need be) when it goes.
class Launch {
 public:
  Launch(const fs::path& program, const std::wstring& arguments, const fs::path& folder) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup, &process_);
    if (started_) CloseHandle(process_.hThread);
  }
  ~Launch() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hProcess);
  }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  bool started() const { return started_; }
  // The exit code, or nothing when the launcher is still running after the wait.
  std::optional<DWORD> exitCode() {
    if (!started_) return std::nullopt;
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count();
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
};

class SetupLauncher : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / (L"velmire-setup-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    stub_ = linuxFile(VELMIRE_POWERSHELL_STUB);
    install(stub_, systemPowershell());
    log_ = root_ / L"stub.log";
    SetEnvironmentVariableW(L"VELMIRE_STUB_LOG", log_.c_str());
    SetEnvironmentVariableW(L"VELMIRE_STUB_GATE", nullptr);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The launcher copied into the folder `relative` below the test's root.
  fs::path placeLauncher(const fs::path& relative) {
    fs::path folder = root_ / relative;
    install(linuxFile(VELMIRE_SETUP_PROGRAM), folder / L"Setup.exe");
    return folder;
  }
  static void placeScript(const fs::path& folder) {
    fs::create_directories(folder / L"tools" / L"setup");
    std::ofstream(folder / L"tools" / L"setup" / L"setup.ps1") << "Write-Output 'setup'\n";
  }

  // The stand-in's log once it is there (20 s at most).
  std::optional<StubLog> waitForLog() const {
    auto end = std::chrono::steady_clock::now() + kPatience;
    while (!fs::exists(log_)) {
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(log_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    size_t first = text.find(L'\n');
    size_t second = text.find(L'\n', first + 1);
    if (first == std::wstring::npos || second == std::wstring::npos) return StubLog{text, {}};
    return StubLog{text.substr(0, first), text.substr(first + 1, second - first - 1)};
  }

  // Starts the launcher, waits for it and for the stand-in it started.
  std::optional<StubLog> runToPowershell(const fs::path& folder, const std::wstring& arguments = L"",
                                         const fs::path& current = {}) {
    Launch launch(folder / L"Setup.exe", arguments, current);
    EXPECT_TRUE(launch.started());
    EXPECT_EQ(launch.exitCode(), std::optional<DWORD>(0));
    return waitForLog();
  }

  // Starts the launcher, which must show `message` in its box; closes the box
  // as a player would and gives the exit code that follows.
  std::optional<DWORD> runToMessage(const fs::path& folder, const wchar_t* message) {
    Launch launch(folder / L"Setup.exe", L"", {});
    EXPECT_TRUE(launch.started());
    // The box is read once it is shown, when its text is in place.
    HWND box = nullptr;
    auto end = std::chrono::steady_clock::now() + kPatience;
    while (!((box = FindWindowW(L"#32770", kCaption)) && IsWindowVisible(box)) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(box, nullptr) << "no message box";
    if (!box) return std::nullopt;
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);  // the box's text control
    EXPECT_EQ(std::wstring(text), message);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return launch.exitCode();
  }

  static std::wstring commandFor(const fs::path& script) { return kCommandStart + script.wstring() + L"\""; }

  fs::path root_;
  fs::path stub_;
  fs::path log_;
};

}  // namespace

// Where the launcher and the scripts lie, what it is given, and which script
// the command line must name (relative to the launcher's folder).
TEST_F(SetupLauncher, StartsSystemPowershellOnTheScriptItFinds) {
  struct Case {
    const wchar_t* launcher;
    std::vector<const wchar_t*> scripts;
    const wchar_t* arguments;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"Morvaine", {L"Morvaine"}, L"", L"tools\\setup\\setup.ps1"},
      {L"Morvaine\\bin", {L"Morvaine"}, L"", L"..\\tools\\setup\\setup.ps1"},
      {L"Morvaine\\bin", {L"Morvaine", L"Morvaine\\bin"}, L"", L"tools\\setup\\setup.ps1"},
      {L"Jogos do Jo\u00e3o\\Instala\u00e7\u00e3o", {L"Jogos do Jo\u00e3o\\Instala\u00e7\u00e3o"}, L"",
       L"tools\\setup\\setup.ps1"},
      {L"Morvaine", {L"Morvaine"}, L"-File \"C:\\other.ps1\" /quiet", L"tools\\setup\\setup.ps1"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << number);
    fs::path base = root_ / std::to_wstring(number++);
    for (const wchar_t* folder : c.scripts) placeScript(base / folder);
    fs::path folder = placeLauncher(base / c.launcher);
    fs::remove(log_);
    auto log = runToPowershell(folder, c.arguments);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->commandLine, commandFor(folder / c.expected));
    EXPECT_EQ(lower(log->program), lower(systemPowershell().wstring()));
  }
}

// The stand-in holds back its log until the test opens a gate, which it does
// only after the launcher has ended: a launcher that waited would never end.
TEST_F(SetupLauncher, EndsWithoutWaitingForPowershell) {
  fs::path folder = placeLauncher(L"Morvaine");
  placeScript(folder);
  std::wstring gateName = L"velmire-stub-gate-" + std::to_wstring(GetCurrentProcessId());
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, gateName.c_str());
  ASSERT_NE(gate, nullptr);
  SetEnvironmentVariableW(L"VELMIRE_STUB_GATE", gateName.c_str());
  {
    Launch launch(folder / L"Setup.exe", L"", {});
    ASSERT_TRUE(launch.started());
    EXPECT_EQ(launch.exitCode(), std::optional<DWORD>(0));
    EXPECT_FALSE(fs::exists(log_)) << "PowerShell had written before the launcher ended";
  }
  SetEvent(gate);
  EXPECT_TRUE(waitForLog());
  CloseHandle(gate);
}

// A powershell.exe dropped beside the launcher or in the folder it is started
// from is never the one that runs.
TEST_F(SetupLauncher, RunsTheSystemPowershellNotOnePlantedNearby) {
  fs::path folder = placeLauncher(L"Downloads");
  placeScript(folder);
  fs::path current = root_ / L"current";
  install(stub_, folder / L"powershell.exe");
  install(stub_, current / L"powershell.exe");
  auto log = runToPowershell(folder, L"", current);
  ASSERT_TRUE(log);
  EXPECT_EQ(lower(log->program), lower(systemPowershell().wstring()));
}

TEST_F(SetupLauncher, WithoutTheScriptShowsWhereItBelongsAndStartsNothing) {
  fs::path folder = placeLauncher(L"Morvaine\\bin");
  EXPECT_EQ(runToMessage(folder, kScriptMissing), std::optional<DWORD>(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(SetupLauncher, WithoutSystemPowershellSaysSoAndEndsWithOne) {
  fs::path folder = placeLauncher(L"Morvaine");
  placeScript(folder);
  install(stub_, folder / L"powershell.exe");
  fs::remove(systemPowershell());
  EXPECT_EQ(runToMessage(folder, kPowershellFailed), std::optional<DWORD>(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(log_));
}
