#pragma once
// What the label says of the files a load could not open: which file and why, and which
// files were left out of what plays. However many they are, a few are named and the rest
// counted, so the label is laid out once. UI thread only.

#include <QLabel>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brisola::window {

// "cannot open PATH: REASON", with "(and N more)" when 'more' others could not be opened
// either.
void showCannotOpen(QLabel& label, std::string path, const std::string& reason, size_t more);
// The song that plays, 'playing', and under it "cannot open PATH: REASON" as showCannotOpen()
// says it, always drawn (showInfo() with news).
void showCannotOpenBeside(QLabel& label, const std::string& playing, std::string path,
                          const std::string& reason, size_t more);
// The device's reason for its answer 'result' to the open of 'path', read at once: the next
// command forgets it.
std::string refusalReason(const std::string& path, int32_t result);

// Why the load would refuse 'path', in the words refusalReason() gives for what the device
// answers, where the file's first bytes already tell; empty when they may begin a song.
// Opens nothing, so the song open stays open.
std::string refusalByHead(const std::string& path);

// The song that plays, 'path', and on the next line the files left out of the queue.
void showLeftOut(QLabel& label, const std::string& path, const std::vector<std::string>& leftOut);

}  // namespace brisola::window
