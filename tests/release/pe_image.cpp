/*
 * Loads a 64-bit PE file whole into memory and parses it there with bounds-checked copies, so a
 * truncated file yields an error text instead of a stray read. ImageBytes borrows the loaded bytes
 * and at first serves file offsets only, which is enough for the headers. Once readPeImage has
 * handed it the section table, it also translates relative virtual addresses, on which the import,
 * resource and debug directories depend. The UTF-8 and UTF-16 conversions let paths stay UTF-8
 * text up to the system call.
 */
#include "pe_image.h"

#include <windows.h>

#include <cstring>

namespace release {

std::wstring widen(const std::string& utf8) {
  // The system call treats a zero length as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only measures. With an explicit input length no terminator is counted: the two
  // UTF-8 bytes of "é" give n = 1.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  // For CP_UTF8 the last two arguments, the default character and its flag, must be null or the
  // call fails.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

std::string readFileBytes(const std::string& path, std::string& out) {
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return "cannot open " + path + ": error " + std::to_string(GetLastError());
  }
  out.clear();
  char buffer[65536];
  // At the end of the file ReadFile succeeds with zero bytes, so the loop needs the test of got as
  // well as of the result.
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(file);
  return {};
}

namespace {

// Bounds-checked access to the file's bytes by file offset or by relative virtual address.
class ImageBytes {
 public:
  explicit ImageBytes(const std::string& bytes) : bytes_(bytes) {}

  template <typename T>
  bool at(size_t offset, T& out) const {
    // The first test keeps the unsigned subtraction from wrapping. With 100 bytes, offset 98 and a
    // four-byte T, 2 < 4 refuses the read.
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return false;
    // Copied, not cast, because a structure may lie at an offset that does not suit its alignment.
    std::memcpy(&out, bytes_.data() + offset, sizeof(T));
    return true;
  }

  // Until this is called there are no sections, and every lookup by relative virtual address
  // fails.
  void setSections(const std::vector<IMAGE_SECTION_HEADER>& sections) { sections_ = sections; }

  bool offsetOf(DWORD rva, size_t& offset) const {
    for (const IMAGE_SECTION_HEADER& s : sections_) {
      DWORD size = s.Misc.VirtualSize > s.SizeOfRawData ? s.Misc.VirtualSize : s.SizeOfRawData;
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size) {
        // A section at address 0x1000 with its data at file offset 0x400 maps 0x1234 to 0x634. The
        // result may still lie past the end of the file, so callers check it again.
        offset = rva - s.VirtualAddress + s.PointerToRawData;
        return true;
      }
    }
    return false;
  }

  template <typename T>
  bool atRva(DWORD rva, T& out) const {
    size_t offset = 0;
    return offsetOf(rva, offset) && at(offset, out);
  }

  bool textAtRva(DWORD rva, std::string& out) const {
    size_t offset = 0;
    if (!offsetOf(rva, offset) || offset >= bytes_.size()) return false;
    size_t end = bytes_.find('\0', offset);
    // Text that runs to the end of the file without a terminating zero is refused, not cut.
    if (end == std::string::npos) return false;
    out = bytes_.substr(offset, end - offset);
    return true;
  }

 private:
  const std::string& bytes_;
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

// Collects the time stamps of a resource directory table and of the tables below it.
bool walkResources(const ImageBytes& image, DWORD rootRva, DWORD tableOffset, int depth,
                   std::vector<std::uint32_t>& stamps) {
  IMAGE_RESOURCE_DIRECTORY table;
  // The root is depth 0, so four levels are allowed, one more than the usual type, name and
  // language. The limit also ends the recursion if an entry points back to a table above it.
  if (depth > 3 || !image.atRva(rootRva + tableOffset, table)) return false;
  stamps.push_back(table.TimeDateStamp);
  const int entries = table.NumberOfNamedEntries + table.NumberOfIdEntries;
  for (int i = 0; i < entries; ++i) {
    IMAGE_RESOURCE_DIRECTORY_ENTRY entry;
    // Entries follow their table directly. With the root at 0x5000, a 16-byte table at offset 0x20
    // and 8-byte entries, entry 2 is at 0x5040.
    DWORD entryRva = rootRva + tableOffset + sizeof(table) + i * sizeof(entry);
    if (!image.atRva(entryRva, entry)) return false;
    // Offsets to lower tables count from the root, not from the current table, so rootRva is
    // passed down unchanged. Entries that lead to data are skipped.
    if (entry.DataIsDirectory &&
        !walkResources(image, rootRva, entry.OffsetToDirectory, depth + 1, stamps)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The lists in out are appended to, never cleared, so pass a fresh PeImage. After an error it may
// hold what was read up to that point.
std::string readPeImage(const std::string& path, PeImage& out) {
  std::string bytes;
  if (std::string err = readFileBytes(path, bytes); !err.empty()) return err;
  ImageBytes image(bytes);

  IMAGE_DOS_HEADER dos;
  if (!image.at(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return "no MZ header";
  IMAGE_NT_HEADERS64 nt;
  // A negative e_lfanew becomes a huge size_t, which at() refuses.
  if (!image.at(static_cast<size_t>(dos.e_lfanew), nt) || nt.Signature != IMAGE_NT_SIGNATURE) {
    return "no PE header";
  }
  // Magic is the optional header's first field in both the 32-bit and the 64-bit layout, so it can
  // be tested before the layout is known to fit.
  if (nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return "not a PE32+ image";
  out.machine = nt.FileHeader.Machine;
  out.subsystem = nt.OptionalHeader.Subsystem;
  out.headerTimeStamp = nt.FileHeader.TimeDateStamp;

  std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
  // The file's own optional header size counts, not the structure's. With e_lfanew 128, 24 bytes
  // up to the optional header and a size of 240, the table starts at 392.
  size_t sectionOffset = static_cast<size_t>(dos.e_lfanew) +
                         offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                         nt.FileHeader.SizeOfOptionalHeader;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!image.at(sectionOffset + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) {
      return "section table cut short";
    }
  }
  image.setSections(sections);
  const IMAGE_DATA_DIRECTORY* dirs = nt.OptionalHeader.DataDirectory;

  const IMAGE_DATA_DIRECTORY& imports = dirs[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // Size only tells whether there is a directory; the end comes from the descriptor list itself.
  for (DWORD rva = imports.VirtualAddress; imports.Size != 0;
       rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR descriptor;
    if (!image.atRva(rva, descriptor)) return "import directory cut short";
    if (descriptor.Name == 0) break;  // the all-zero descriptor ends the list
    std::string name;
    if (!image.textAtRva(descriptor.Name, name)) return "import name outside the image";
    out.importedDlls.push_back(name);
  }

  const IMAGE_DATA_DIRECTORY& resources = dirs[IMAGE_DIRECTORY_ENTRY_RESOURCE];
  if (resources.Size != 0 &&
      !walkResources(image, resources.VirtualAddress, 0, 0, out.resourceTimeStamps)) {
    return "resource directory cut short";
  }

  const IMAGE_DATA_DIRECTORY& debug = dirs[IMAGE_DIRECTORY_ENTRY_DEBUG];
  // The directory has no end marker, so its size gives the count: 84 bytes hold three 28-byte
  // entries, and a size of zero skips the loop.
  for (DWORD i = 0; i < debug.Size / sizeof(IMAGE_DEBUG_DIRECTORY); ++i) {
    IMAGE_DEBUG_DIRECTORY entry;
    if (!image.atRva(debug.VirtualAddress + i * sizeof(entry), entry)) {
      return "debug directory cut short";
    }
    out.debugTimeStamps.push_back(entry.TimeDateStamp);
  }
  return {};
}

}  // namespace release
