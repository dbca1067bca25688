#include "in_use.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <string>
#include <vector>

namespace orvan {
namespace {

TEST(InUseSuffix, Table) {
  struct Case {
    const char* name;
    std::vector<FileHolder> holders;
    const char* text;
  } cases[] = {
      {"nobody", {}, ""},
      {"one", {{"javaw.exe", 4242}}, " (in use by javaw.exe, pid 4242)"},
      {"two",
       {{"javaw.exe", 4242}, {"SearchProtocolHost.exe", 77}},
       " (in use by javaw.exe, pid 4242; SearchProtocolHost.exe, pid 77)"},
      {"three",
       {{"a.exe", 1}, {"b.exe", 2}, {"c.exe", 3}},
       " (in use by a.exe, pid 1; b.exe, pid 2; c.exe, pid 3)"},
      {"five",
       {{"a.exe", 1}, {"b.exe", 2}, {"c.exe", 3}, {"d.exe", 4}, {"e.exe", 5}},
       " (in use by a.exe, pid 1; b.exe, pid 2; c.exe, pid 3; and 2 more)"},
      {"no name", {{"", 4242}}, " (in use by pid 4242)"},
      {"a friendly name",
       {{"Java(TM) Platform SE binary", 9}},
       " (in use by Java(TM) Platform SE binary, pid 9)"},
      {"control characters",
       {{"evil\nupdate directory deleted\t\x7f.exe", 5}},
       " (in use by evil?update directory deleted??.exe, pid 5)"},
      {"UTF-8 kept",
       {{"\xc3\xa9"
         "diteur.exe",
         6}},
       " (in use by \xc3\xa9"
       "diteur.exe, pid 6)"},
      {"largest pid", {{"x.exe", 4294967295u}}, " (in use by x.exe, pid 4294967295)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, inUseSuffix(c.holders));
  }
}

// Only a program that has the file open stands in the way: no other refusal names holders.
TEST(NamesHolders, OnlyForASharingViolation) {
  struct Case {
    const char* name;
    std::uint32_t code;
    bool names;
  } cases[] = {
      {"sharing violation", 32, true},
      {"access denied", 5, false},
      {"write-protected volume", 19, false},
      {"lock violation", 33, false},
      {"network name deleted", 64, false},
      {"unexpected network error", 59, false},
      {"pending delete", 303, false},
      {"not ready", 21, false},
      {"none", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.names, namesHolders(c.code));
  }
}

TEST(RemovalHint, Table) {
  struct Case {
    const char* name;
    std::uint32_t code;
    bool directory;
    RemovalHint hint;
  } cases[] = {
      {"a file in use", 32, false, RemovalHint::Holders},
      {"a folder held open, as a current directory", 32, true, RemovalHint::OpenFolder},
      {"a protected file", 5, false, RemovalHint::None},
      {"a protected folder", 5, true, RemovalHint::None},
      {"a locked file", 33, false, RemovalHint::None},
      {"a folder not empty", 145, true, RemovalHint::None},
      {"pending delete", 303, true, RemovalHint::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hint, removalHint(c.code, c.directory));
  }
}

TEST(HolderName, NamesTheListedProcessOnly) {
  struct Case {
    const char* name;
    HolderProcess process;
    const char* shown;
  } cases[] = {
      {"the same process: its image's file name",
       {true, true, true, "C:\\jdk\\bin\\javaw.exe"},
       "javaw.exe"},
      {"a forward slash too", {true, true, true, "C:/jdk/bin/java.exe"}, "java.exe"},
      {"an image without a folder", {true, true, true, "javaw.exe"}, "javaw.exe"},
      {"a reused id: no name", {true, true, false, "C:\\tools\\other.exe"}, ""},
      {"a reused id whose image is unknown: no name", {true, true, false, ""}, ""},
      {"not asked: the listed name", {false, false, false, ""}, "Java(TM) Platform SE binary"},
      {"its start time unknown: the listed name",
       {true, false, false, "C:\\tools\\other.exe"},
       "Java(TM) Platform SE binary"},
      {"its image unknown: the listed name", {true, true, true, ""}, "Java(TM) Platform SE binary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.shown, holderName("Java(TM) Platform SE binary", c.process));
  }
}

// What a look-up that has not found something yet names: a field that nothing set counts as
// not found, so that a process is named by its image only once each step has been made.
TEST(HolderName, WhatTheLookUpHasNotFoundCountsAsNotFound) {
  const char* listed = "Java(TM) Platform SE binary";
  HolderProcess nothing;
  EXPECT_EQ(listed, holderName(listed, nothing));
  HolderProcess opened;
  opened.opened = true;
  EXPECT_EQ(listed, holderName(listed, opened)) << "its start time unknown";
  HolderProcess timesOnly;
  timesOnly.timesRead = true;
  EXPECT_EQ(listed, holderName(listed, timesOnly)) << "not opened";
  HolderProcess differs;
  differs.opened = true;
  differs.timesRead = true;
  differs.image = "C:\\tools\\other.exe";
  EXPECT_EQ("", holderName(listed, differs)) << "the start time not found the same";
}

// A scripted list: each call lists the next count of entries (the last one repeating), or
// answers MoreData whatever its room where a count is kMoreAnyway.
constexpr std::uint32_t kMoreAnyway = 0xFFFFFFFF;

struct ScriptedList {
  std::vector<std::uint32_t> counts;
  bool fails = false;
  std::vector<std::uint32_t> rooms;  // the room each call was given

  std::vector<int> read() {
    return readGrowingList<int>([&](int* into, std::uint32_t& filled, std::uint32_t& needed) {
      rooms.push_back(filled);
      const std::uint32_t count = counts[std::min(rooms.size(), counts.size()) - 1];
      if (fails) return ListAnswer::Failed;
      if (count == kMoreAnyway) {
        needed = filled;  // no more than the room it had: no help
        return ListAnswer::MoreData;
      }
      needed = count;
      if (count > filled) return ListAnswer::MoreData;
      for (std::uint32_t i = 0; i < count; ++i) into[i] = static_cast<int>(i + 1);
      filled = count;
      return ListAnswer::Complete;
    });
  }
};

TEST(ReadGrowingList, AsksAgainWithTheRoomNeededAndGivesUpInTheEnd) {
  const std::uint32_t first = kFirstHolderRoom;
  struct Case {
    const char* name;
    std::vector<std::uint32_t> counts;
    bool fails;
    std::size_t read;
    std::vector<std::uint32_t> rooms;
  } cases[] = {
      {"nobody", {0}, false, 0, {first}},
      {"fits at once", {3}, false, 3, {first}},
      {"fills the first room", {first}, false, first, {first}},
      {"one more than the first room", {first + 1}, false, first + 1, {first, first + 1}},
      {"grows between the calls", {20, 45}, false, 45, {first, 20, 45}},
      {"never fits", {9, 10, 11, 12, 13}, false, 0, {first, 9, 10, 11}},
      {"a call that asks for no more room than it had: doubled",
       {kMoreAnyway, kMoreAnyway, 20},
       false,
       20,
       {first, first * 2, first * 4}},
      {"the largest room", {kMostHolderRoom}, false, kMostHolderRoom, {first, kMostHolderRoom}},
      {"past the largest room", {kMostHolderRoom + 1}, false, 0, {first}},
      {"refused", {3}, true, 0, {first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedList list{c.counts, c.fails, {}};
    const std::vector<int> got = list.read();
    EXPECT_EQ(c.read, got.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(static_cast<int>(i + 1), got[i]);
    EXPECT_EQ(c.rooms, list.rooms);
  }
}

}  // namespace
}  // namespace orvan
