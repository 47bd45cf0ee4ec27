#pragma once
// The players' controllers against the fake platform, each with its player installed (in the registry the
// tests use) and its replies delivered as the player sends them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "base/registry.h"
#include "base/text.h"
#include "players/audio_controller.h"
#include "players/video_controller.h"
#include "players_fake_platform.h"

namespace VuzErurid::AppController::Testing {

const std::string kPlusKey = "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\";
const std::string kOldKey = "SOFTWARE\\NORVALE\\DIREZIRAZ\\";
const std::string kAudioKey = "SOFTWARE\\NORVALE\\DAZORODI\\";

inline void Install(const std::string& key, const std::string& path) {
  VuzErurid::WriteRegistryText(VuzErurid::RegistryRoot::LocalMachine, key, "ProgramPath", path);
}
inline void Uninstall(const std::string& key) {
  VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, key, "ProgramPath");
  VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, key, "ProgramFolder");
}
inline void InstallAudio(const std::string& path) { Install(kAudioKey, path); }
inline void UninstallAudio() {
  VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, kAudioKey, "ProgramPath");
}

// What both players' fixtures do: a command run as the phone's message handler runs it, and a reply as
// the player sends it (UTF-16 with the tag), each followed by the controller's flush.
template <class Controller>
struct PlayerFixture : ::testing::Test {
  FakePlatform platform;
  RecordingHandler handler;
  std::atomic<int> phone{0};
  std::unique_ptr<Controller> player;

  void Make() { player = std::make_unique<Controller>(&handler, platform, &phone); }
  int Run(const std::string& command, std::optional<ArgumentList> args = std::nullopt, int index = 0,
          const std::string* extra = nullptr) {
    platform.Clear();
    const int r = player->Execute(command, args ? &*args : nullptr, index, extra);
    player->Flush();
    return r;
  }
  void Reply(const std::string& xml) {
    const std::string bytes = VuzErurid::ToUtf16Le(xml);
    player->OnCopyData(PLAYER_COPYDATA_TAG, bytes.data(), bytes.size());
    player->Flush();
  }
};

constexpr WindowHandle kPlayerWindow = 0x1234;
const std::string kPlayerExe = "C:\\Program Files\\Video Player\\player.exe";

// The video player's Plus edition, installed at version 2.3.5.5258.
struct VideoFixture : PlayerFixture<CZunP2Controller> {
  std::unique_ptr<CZunP2Controller>& video = player;

  void SetUp() override {
    Install(kPlusKey, kPlayerExe);
    platform.versions[kPlayerExe] = "2, 3, 5, 5258";
    Make();
  }
  void TearDown() override {
    video.reset();
    Uninstall(kPlusKey);
  }
  void PlayerRuns() { platform.windows[kVideoPlusClass] = kPlayerWindow; }
  static std::string Result(const std::string& inner) { return "<direziraz>" + inner + "</direziraz>"; }
};

const std::string kAudioExe = "C:\\Program Files\\Audio Player\\audio.exe";
constexpr WindowHandle kAudioWindow = 0x2345;

// The audio player, installed at version 2.2.0.0; the network delay it reports is 42 ms.
struct AudioFixture : PlayerFixture<CZunA2Controller> {
  std::unique_ptr<CZunA2Controller>& audio = player;

  void SetUp() override {
    InstallAudio(kAudioExe);
    platform.versions[kAudioExe] = "2, 2, 0, 0";
    Make();
    audio->SetRoundTripSource([] { return 42; });
  }
  void TearDown() override {
    audio.reset();
    UninstallAudio();
  }
  void PlayerRuns() { platform.windows[kAudioClass] = kAudioWindow; }
  // The player appears (its version is read then) and the reports of that are dropped.
  void Appear() {
    PlayerRuns();
    audio->Start();
    handler.Take();
  }
  static std::string Result(const std::string& inner) { return "<dazorodi>" + inner + "</dazorodi>"; }
  static std::string State(const std::string& inner) {
    return Result("<result command=\"getstate\">" + inner + "</result>");
  }
};

}  // namespace VuzErurid::AppController::Testing
