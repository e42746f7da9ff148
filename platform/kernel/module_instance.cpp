/*
 * Decides by the pointer alone: the text of a non-null name is not read.
 */
#include "platform/kernel/module_instance.h"

HINSTANCE GetModuleHandleA(const char* moduleName) {
  return moduleName == nullptr ? kProgramInstance : 0;
}
