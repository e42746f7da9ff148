#pragma once
// The open aliases: each names one open sequencer device. Names are matched without regard to
// letter case and kept as they were first written. UI thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sequencer/device.h"

namespace brisola::mci {

struct OpenAlias {
  std::string name;  // as written in the open command
  std::unique_ptr<sequencer::Device> device;
};

class AliasTable {
 public:
  OpenAlias* find(std::string_view name);
  bool contains(std::string_view name) { return find(name) != nullptr; }
  // The caller has checked that the name is free.
  void add(std::string name, std::unique_ptr<sequencer::Device> device);
  // Closes the device of one alias; false when it was not open.
  bool remove(std::string_view name);
  void removeAll();
  std::vector<std::string> names() const;

 private:
  static std::string keyOf(std::string_view name);
  std::map<std::string, OpenAlias> aliases_;  // by lower-case name
};

}  // namespace brisola::mci
