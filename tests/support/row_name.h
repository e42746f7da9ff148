#pragma once
// Names for the rows of a parameterised test, so that each row shows in the report and can be
// run alone (--gtest_filter=*/a_sysex_with_no_F7).

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace brisola::test {

// A row's words as a test name: letters and digits kept, every other run of characters one
// underscore; "empty" for a row with no words.
inline std::string testName(std::string_view words) {
  std::string name;
  for (unsigned char c : words) {
    if (std::isalnum(c))
      name += static_cast<char>(c);
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "empty" : name;
}

// For INSTANTIATE_TEST_SUITE_P(..., ValuesIn(rows), rowName): the row's own `name`.
struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return testName(info.param.name);
  }
};
inline constexpr RowName rowName;

}  // namespace brisola::test
