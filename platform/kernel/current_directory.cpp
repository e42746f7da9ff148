/*
 * Asks through the error-code overload, so a failure gives empty text where the plain overload
 * would throw.
 */
#include "platform/kernel/current_directory.h"

#include <filesystem>
#include <system_error>

#include "platform/kernel/text_codec.h"

namespace brisola::kernel {

std::string currentDirectory() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : fromAnsi(folder.native());
}

}  // namespace brisola::kernel
