// A launch handing files to the running player through the session bus's object: the time
// one call holds the UI thread, with the real window, player and sequencer (offline output,
// no song playing). The calls past the limits get their refusal; those within them have
// every file looked at and the label laid out once. The settings file goes to a scratch
// folder (XDG_CONFIG_HOME), not the user's.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/desktop/mpris_service.h"
#include "platform/kernel/command_line.h"
#include "platform/sequencer/device.h"
#include "window/frmmain.h"

namespace {

using brisola::desktop::MprisService;

// The window and its media controls, made once for all the runs.
struct Player {
  Player() {
    const char* argv[] = {"brisola"};
    brisola::kernel::setCommandLine(1, argv);
    window = std::make_unique<frmmain>();
    service = std::make_unique<MprisService>(*window);
  }
  std::unique_ptr<frmmain> window;
  std::unique_ptr<MprisService> service;
};

Player& player() {
  static Player made;
  return made;
}

QStringList missingPaths(int count) {
  QStringList paths;
  paths.reserve(count);
  for (int i = 0; i < count; ++i) paths << QStringLiteral("/nowhere/song %1.mid").arg(i);
  return paths;
}

// range(0) missing paths in one call.
void BM_HandOverMissingPaths(benchmark::State& state) {
  const QStringList paths = missingPaths(static_cast<int>(state.range(0)));
  bool taken = false;
  for (auto _ : state) taken = player().service->openHandedFiles(paths).isEmpty();
  state.SetLabel(taken ? "taken" : "refused");
}
BENCHMARK(BM_HandOverMissingPaths)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One path of range(0) bytes.
void BM_HandOverOneLongPath(benchmark::State& state) {
  const QStringList paths{QStringLiteral("/") + QString(static_cast<int>(state.range(0)), 'x')};
  bool taken = false;
  for (auto _ : state) taken = player().service->openHandedFiles(paths).isEmpty();
  state.SetLabel(taken ? "taken" : "refused");
}
BENCHMARK(BM_HandOverOneLongPath)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string config = std::filesystem::temp_directory_path() /
                             ("brisola-bench-handover-" + std::to_string(getpid()));
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  brisola::sequencer::configureEngine(
      {brisola::sequencer::OutputKind::Offline, "/usr/share/sounds/sf2/TimGM6mb.sf2", ""});
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  player().service.reset();
  player().window.reset();
  benchmark::Shutdown();
  std::filesystem::remove_all(config);
  return 0;
}
