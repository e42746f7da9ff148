#include "platform/sequencer/soundfont_files.h"

#include <atomic>
#include <cstdio>

namespace brisola::sequencer {

namespace {
std::atomic<uint64_t> g_opens{0};

void* openFile(const char* name) {
  FILE* file = std::fopen(name, "rb");
  if (file) g_opens.fetch_add(1, std::memory_order_relaxed);
  return file;
}

int readFile(void* buffer, fluid_long_long_t count, void* handle) {
  if (count < 0) return FLUID_FAILED;
  const size_t wanted = static_cast<size_t>(count);
  return std::fread(buffer, 1, wanted, static_cast<FILE*>(handle)) == wanted ? FLUID_OK
                                                                             : FLUID_FAILED;
}

int seekFile(void* handle, fluid_long_long_t offset, int origin) {
  return fseeko(static_cast<FILE*>(handle), static_cast<off_t>(offset), origin) == 0 ? FLUID_OK
                                                                                     : FLUID_FAILED;
}

fluid_long_long_t tellFile(void* handle) { return ftello(static_cast<FILE*>(handle)); }

int closeFile(void* handle) {
  return std::fclose(static_cast<FILE*>(handle)) == 0 ? FLUID_OK : FLUID_FAILED;
}
}  // namespace

fluid_sfloader_t* newCountingSoundFontLoader(fluid_settings_t* settings) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
  if (loader) {
    fluid_sfloader_set_callbacks(loader, openFile, readFile, seekFile, tellFile, closeFile);
  }
  return loader;
}

uint64_t soundFontFileOpens() { return g_opens.load(std::memory_order_relaxed); }

}  // namespace brisola::sequencer
