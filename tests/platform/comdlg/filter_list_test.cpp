/*
 * Checks how a double-NUL filter list is split into descriptions and patterns, and how a record's
 * one-based filter index becomes a zero-based one.
 */
#include "platform/comdlg/filter_list.h"

#include <gtest/gtest.h>

#include <string>

using brisola::comdlg::readFilterList;
using brisola::comdlg::selectedFilter;

using namespace std::string_literals;

namespace {

using Patterns = std::vector<std::string>;

TEST(FilterList, ReadsPairsUntilTheEmptyText) {
  const std::string list = "MIDI (*.mid)\0*.mid;*.midi\0All\0*.*\0\0"s;
  const auto filters = readFilterList(list.c_str());
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "MIDI (*.mid)");
  EXPECT_EQ(filters[0].patterns, (Patterns{"*.mid", "*.midi"}));
  EXPECT_EQ(filters[1].description, "All");
  EXPECT_EQ(filters[1].patterns, (Patterns{"*"})) << "*.* is every file, dot or not";
}

TEST(FilterList, EdgeCases) {
  EXPECT_TRUE(readFilterList(nullptr).empty());
  EXPECT_TRUE(readFilterList("").empty()) << "a single NUL: the empty list";
  // "B" is followed directly by the empty text that ends the list, so it has no pattern and is
  // dropped; one filter remains.
  const std::string orphan = "A\0*.a\0B\0\0"s;
  EXPECT_EQ(readFilterList(orphan.c_str()).size(), 1u) << "a description without pattern";
  const std::string blanks = "A\0 *.a ; ;*.b\0\0"s;
  EXPECT_EQ(readFilterList(blanks.c_str())[0].patterns, (Patterns{"*.a", "*.b"}));
}

TEST(FilterList, IndexZeroAndOneBothSelectTheFirst) {
  EXPECT_EQ(selectedFilter(0, 2), 0u);
  EXPECT_EQ(selectedFilter(1, 2), 0u);
  EXPECT_EQ(selectedFilter(2, 2), 1u);
  // With two filters, 3 is past the end and falls back to the first instead of being clamped to
  // the last.
  EXPECT_EQ(selectedFilter(3, 2), 0u);
  EXPECT_EQ(selectedFilter(0xFFFFFFFF, 2), 0u) << "a negative index widened to 32 bits";
}

}  // namespace
