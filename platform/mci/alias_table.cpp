/*
 * Keeps the open devices in a map keyed by the lower-cased alias, which every lookup goes through.
 * The table owns the devices, so erasing an entry destroys its device.
 */
#include "platform/mci/alias_table.h"

#include "platform/kernel/ascii_case.h"

namespace brisola::mci {

std::string AliasTable::keyOf(std::string_view name) { return kernel::asciiLowered(name); }

OpenAlias* AliasTable::find(std::string_view name) {
  auto found = aliases_.find(keyOf(name));
  return found != aliases_.end() ? &found->second : nullptr;
}

void AliasTable::add(std::string name, std::unique_ptr<sequencer::Device> device) {
  // The key is taken first because the next line moves the name away.
  std::string key = keyOf(name);
  aliases_[key] = OpenAlias{std::move(name), std::move(device)};
}

bool AliasTable::remove(std::string_view name) { return aliases_.erase(keyOf(name)) > 0; }

void AliasTable::removeAll() { aliases_.clear(); }

std::vector<std::string> AliasTable::names() const {
  std::vector<std::string> result;
  for (const auto& [key, alias] : aliases_) result.push_back(alias.name);
  return result;
}

}  // namespace brisola::mci
