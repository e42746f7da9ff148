#include "window/load_messages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/mci/device_query.h"
#include "platform/mci/error_codes.h"
#include "platform/mci/mci.h"
#include "window/info_label.h"

namespace {

std::string deviceErrorText(uint32_t result) {
  std::string text(8192, '\0');  // room for a reason that names a long path
  mciGetErrorStringA(result, text.data(), static_cast<uint32_t>(text.size()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

namespace brisola::window {

namespace {

InfoText cannotOpen(std::string path, const std::string& reason, size_t more) {
  std::replace(path.begin(), path.end(), '\0', ' ');
  const QString shownPath = QString::fromStdString(path);
  const QString opening = QStringLiteral("cannot open ");
  QString text = opening + shownPath + ": " + QString::fromStdString(reason);
  if (more > 0) text += QStringLiteral(" (and %1 more)").arg(more);
  return {text, shownPath, opening.size()};
}

}  // namespace

// The device's reason for refusing a file. A file that cannot be found has no short form, so
// the device was asked to open nothing and says only that: the reason is then that the file
// is not there.
std::string refusalReason(const std::string& path, int32_t result) {
  struct stat info {};
  if (static_cast<uint32_t>(result) != brisola::mci::err::kMissingDeviceName ||
      ::stat(path.c_str(), &info) == 0)
    return deviceErrorText(static_cast<uint32_t>(result));
  const int error = errno;
  std::string reason = deviceErrorText(brisola::mci::err::kFileNotFound);
  if (error != ENOENT && error != ENOTDIR) reason += std::string(" (") + std::strerror(error) + ")";
  return reason;
}

std::string refusalByHead(const std::string& path) {
  struct stat info {};
  // With no short form to give, the load asks the device to open nothing.
  if (path.empty() || ::stat(path.c_str(), &info) != 0)
    return refusalReason(path, static_cast<int32_t>(brisola::mci::err::kMissingDeviceName));
  return brisola::mci::openRefusalByHead(path);
}

void showCannotOpen(QLabel& label, std::string path, const std::string& reason, size_t more) {
  const InfoText said = cannotOpen(std::move(path), reason, more);
  showInfo(label, said.text, said.path, said.pathAt);
}

void showCannotOpenBeside(QLabel& label, const std::string& playing, std::string path,
                          const std::string& reason, size_t more) {
  const QString song = QString::fromStdString(playing);
  showInfo(label, {song, song, 0}, cannotOpen(std::move(path), reason, more));
}

void showLeftOut(QLabel& label, const std::string& path, const std::vector<std::string>& leftOut) {
  constexpr size_t kNamed = 3;  // the rest are counted: the label is laid out once
  QStringList names;
  for (size_t i = 0; i < std::min(kNamed, leftOut.size()); ++i) {
    const std::string name = std::filesystem::path(leftOut[i]).filename().string();
    names << QString::fromStdString(name.empty() ? leftOut[i] : name);
  }
  QString note = QStringLiteral("left out: ") + names.join(QStringLiteral(", "));
  if (leftOut.size() > kNamed) note += QStringLiteral(" and %1 more").arg(leftOut.size() - kNamed);
  const QString shownPath = QString::fromStdString(path);
  showInfo(label, shownPath + '\n' + note, shownPath, 0);
}

}  // namespace brisola::window
