#pragma once

// Who holds a file that the roll cannot open: the processes the system names for it, as the
// error text shows them, so that the user knows which program to close.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

struct FileHolder {
  std::string name;  // the program's file name, or the name it gives itself; may be empty
  std::uint32_t pid = 0;
};

// How many holders the text names; the rest are counted.
inline constexpr std::size_t kHoldersNamed = 3;

// The suffix for an open error's description: "" for no holders, else
// " (in use by javaw.exe, pid 4242)", several separated by "; ", past kHoldersNamed
// "; and N more". A holder without a name shows as "pid 4242"; control characters in a name,
// which would break the message's line, show as "?".
std::string inUseSuffix(const std::vector<FileHolder>& holders);

// Whether a refused open of a file names who holds it: only for a sharing violation, where
// another program has the file open. A denied right, a write-protected volume, a lock
// violation (a locked byte range) or a network error is not a program holding the file, and
// the Restart Manager's list would name programs that merely have it open as well.
bool namesHolders(std::uint32_t win32Error);

// What a removal that a sharing violation refused adds to its error. A file names who holds it
// (Holders: inUseSuffix of the Restart Manager's list); a directory names nobody, since the
// Restart Manager lists no holders of directories, and says what usually holds one
// (kOpenFolderText): a program whose current directory it is, which Windows keeps open without
// sharing its deletion. Any other failure adds nothing.
enum class RemovalHint { None, Holders, OpenFolder };
RemovalHint removalHint(std::uint32_t win32Error, bool isDirectory);

inline constexpr const char* kOpenFolderText =
    " (a program has the folder open,"
    " such as a command prompt whose current directory it is:"
    " close that program or change its directory)";

// What asking the system about a listed holder's process id found.
struct HolderProcess {
  bool opened = false;     // the process could be asked (not another user's, say)
  bool timesRead = false;  // and its start time was read
  bool sameStart = false;  // and it is the start time listed: the same process
  std::string image;       // the full path of its image; empty when it could not be read
};

// The name shown for a listed holder: the file name of its image when the process asked is the
// one listed; none when its id belongs to another process by now (a reused id: that program
// holds nothing); otherwise listedName, the name the Restart Manager gave it (a process that
// could not be asked, or whose image or start time could not be read).
std::string holderName(std::string_view listedName, const HolderProcess& process);

// The Restart Manager's list is read into room for kFirstHolderRoom holders first (more than
// the text names); a longer list is read again with the room it says it needs, and again if
// holders joined between two calls: at most kHolderListAsks calls in all, with room for at most
// kMostHolderRoom holders.
inline constexpr std::uint32_t kFirstHolderRoom = kHoldersNamed + 5;
inline constexpr int kHolderListAsks = 4;
inline constexpr std::uint32_t kMostHolderRoom = 4096;

// What one call that reads a list into given room answered.
enum class ListAnswer { Complete, MoreData, Failed };

// Reads such a list: ask(entries, filled, needed) fills at most filled entries, sets filled to
// how many it filled and needed to how many there are, and answers. The entries read, or none
// when the list failed or still did not fit after kHolderListAsks calls.
template <class Entry, class Ask>
std::vector<Entry> readGrowingList(Ask&& ask) {
  std::vector<Entry> entries(kFirstHolderRoom);
  for (int asked = 1;; ++asked) {
    std::uint32_t filled = static_cast<std::uint32_t>(entries.size());
    std::uint32_t needed = 0;
    const ListAnswer answer = ask(entries.data(), filled, needed);
    if (answer == ListAnswer::Complete) {
      entries.resize(std::min<std::size_t>(filled, entries.size()));
      return entries;
    }
    if (answer == ListAnswer::Failed || asked == kHolderListAsks) return {};
    // A call that wants no more room than it had says nothing useful: double it then.
    const std::size_t room = needed > entries.size() ? needed : entries.size() * 2;
    if (room > kMostHolderRoom) return {};
    entries.resize(room);
  }
}

}  // namespace orvan
