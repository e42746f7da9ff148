// Writes the inputs of the side-by-side comparison into a folder: dense.mid (about 60 s of
// General MIDI; dense_quiet_end.mid the same, its tracks ending 15 s later), click.mid and long.mid
// (clicks under tempo changes, with their exact onset times in click.onsets and long.onsets, one
// number of seconds a line), black1m.mid and black10m.mid (1 and 10 million notes), and the heavy
// songs resets.mid (200,000 GM, GS and XG resets), banks.mid (every bank with every program on 16
// channels) and chord1m.mid (a million notes at once). Usage: make_inputs FOLDER

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/bench_inputs.h"

namespace {

using namespace brisola;

void writeOnsets(const std::string& path, const std::vector<double>& seconds) {
  std::ofstream out(path);
  out.precision(12);
  for (double s : seconds) out << s << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_inputs FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  test::writeFile(folder + "/dense.mid", bench::densePiece().bytes);
  // The same with 15 s more of track: every player renders it to the same length.
  test::writeFile(folder + "/dense_quiet_end.mid", bench::densePiece(15).bytes);
  for (auto [name, song] :
       {std::pair{"click", bench::clickTrack()}, std::pair{"long", bench::longTempoSong()}}) {
    test::writeFile(folder + "/" + name + ".mid", song.bytes);
    writeOnsets(folder + "/" + name + ".onsets", song.onsetSeconds);
  }
  test::writeFile(folder + "/black1m.mid", test::denseSong(1'000'000, 16));
  test::writeFile(folder + "/black10m.mid", test::denseSong(10'000'000, 16));
  test::writeFile(folder + "/resets.mid", bench::resetStorm().bytes);
  test::writeFile(folder + "/banks.mid", bench::everyBankEveryProgram().bytes);
  test::writeFile(folder + "/chord1m.mid", bench::millionNoteChord().bytes);
  return 0;
}
