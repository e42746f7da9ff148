/*
 * Picks the stream's display name by cleaning up the title read from the file, with the path as a
 * fallback.
 */
#include "platform/sequencer/output/song_name.h"

#include "platform/kernel/text_codec.h"
#include "platform/sequencer/reader/song_reader.h"

namespace brisola::sequencer {

std::string songName(const std::string& path) {
  std::string title = readSongTitle(path);
  title = title.substr(0, title.find('\0'));
  const size_t first = title.find_first_not_of(" \t\r\n");
  title = first == std::string::npos
              ? ""
              : title.substr(first, title.find_last_not_of(" \t\r\n") + 1 - first);
  // A title of nothing but blanks is empty by now, so it falls back to the file name too.
  if (!title.empty() && kernel::isUtf8(title)) return title;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace brisola::sequencer
