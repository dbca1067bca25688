// The resources of the launcher exe and its console twin, read back through the system as
// Explorer and the loader read them: the version resource, the manifest and the icon.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_release.h"
#include "pe_image.h"

namespace release {
namespace {

// The exe mapped as a resource file, not as a program: nothing of it runs.
class ResourceModule {
 public:
  // A failed load leaves module_ null, and the constructor reports nothing. The tests therefore
  // assert on get() before they read any resource.
  explicit ResourceModule(const char* path)
      : module_(LoadLibraryExW(widen(path).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ResourceModule() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // The object owns one reference to the module. A copy would free the same handle a second time.
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  HMODULE get() const { return module_; }

  // The bytes of resource (type, id), or nothing if it is missing.
  std::string bytes(LPCWSTR type, WORD id) const {
    // The number is passed in place of a name pointer, which is how the resource functions take
    // integer ids.
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
    if (data == nullptr) return {};
    // The bytes are copied out of the mapping, so the string stays valid after the module is
    // freed. The explicit size keeps zero bytes inside binary resources such as icons.
    return std::string(static_cast<const char*>(data), SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

// Returns an empty vector after recording a test failure, so callers assert that it is not empty
// before querying it.
std::vector<char> versionInfo(const char* exe) {
  std::wstring path = widen(exe);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  EXPECT_NE(size, 0u) << "no version resource, error " << GetLastError();
  std::vector<char> info(size);
  if (size != 0 && !GetFileVersionInfoW(path.c_str(), 0, size, info.data())) {
    ADD_FAILURE() << "GetFileVersionInfoW failed, error " << GetLastError();
    info.clear();
  }
  return info;
}

using VersionResource = ::testing::TestWithParam<LauncherExe>;
using Manifest = ::testing::TestWithParam<LauncherExe>;
using Icon = ::testing::TestWithParam<LauncherExe>;

TEST_P(VersionResource, FixedPartHoldsTheVersionNumbers) {
  std::vector<char> info = versionInfo(GetParam().path);
  ASSERT_FALSE(info.empty());
  // VerQueryValueW sets this to point into info and copies nothing, so info must outlive every use
  // of it.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), kFileVersion[0]);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), kFileVersion[1]);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), kFileVersion[2]);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), kFileVersion[3]);
  EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), kProductVersion[0]);
  EXPECT_EQ(LOWORD(fixed->dwProductVersionMS), kProductVersion[1]);
  EXPECT_EQ(HIWORD(fixed->dwProductVersionLS), kProductVersion[2]);
  EXPECT_EQ(LOWORD(fixed->dwProductVersionLS), kProductVersion[3]);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  // The mask says which flag bits are meaningful; bits outside it are ignored.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "debug or pre-release flags";
}

TEST_P(VersionResource, StringsReadBackAsConfigured) {
  std::vector<char> info = versionInfo(GetParam().path);
  ASSERT_FALSE(info.empty());
  // The one translation that the string block is filed under: U.S. English, UTF-16.
  WORD* translation = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &size));
  // The size is in bytes. One language and code page pair takes four, so a second translation
  // would fail here.
  ASSERT_EQ(size, 2 * sizeof(WORD));
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1200);

  const struct {
    const wchar_t* name;
    const char* expected;
  } cases[] = {
      {L"CompanyName", kCompanyName},       {L"FileDescription", kFileDescription},
      {L"FileVersion", kFileVersionText},   {L"InternalName", GetParam().internalName},
      {L"LegalCopyright", kLegalCopyright}, {L"OriginalFilename", GetParam().originalFilename},
      {L"ProductName", kProductName},       {L"ProductVersion", kProductVersionText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    // The block's name is the translation pair in hexadecimal: language 0x0409, then code page
    // 1200, which is 0x04B0.
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + c.name;
    wchar_t* value = nullptr;
    UINT chars = 0;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars));
    // The length counts the terminating zero, except for an empty value.
    std::wstring text(value, chars);
    // A value "abc" comes back with a length of 4, and the zero must go before the comparison. An
    // empty value may have a length of 0, so back() is called only on text that has a last
    // character.
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    EXPECT_EQ(narrow(text), c.expected);
  }
}

TEST_P(Manifest, IsEmbeddedAsTheLoadersResourceOne) {
  ResourceModule module(GetParam().path);
  ASSERT_NE(module.get(), nullptr) << "error " << GetLastError();
  std::string embedded = module.bytes(RT_MANIFEST, 1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
  ASSERT_FALSE(embedded.empty()) << "no RT_MANIFEST resource 1";
  std::string source;
  ASSERT_EQ(readFileBytes(kManifestPath, source), "");
  // Compared byte for byte, so even a difference in line ends or a byte order mark fails.
  EXPECT_EQ(embedded, source) << "the embedded manifest is not installers/resources'";

  const struct {
    const char* name;
    const char* text;
  } settings[] = {
      {"no elevation prompt", "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"},
      {"Windows 10 and 11", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"},
      {"long paths",
       "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
       "</longPathAware>"},
  };
  // These are literal searches, not XML parsing: the manifest must spell each element exactly so,
  // down to spaces and attribute order.
  for (const auto& s : settings) {
    SCOPED_TRACE(s.name);
    EXPECT_NE(embedded.find(s.text), std::string::npos) << s.text;
  }
}

// Called by the system once for each resource name. The last parameter carries the address of the
// caller's counter, and returning TRUE keeps the enumeration going.
BOOL CALLBACK countName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

TEST_P(Manifest, IsTheOnlyOne) {
  // A second manifest (a toolchain's default one, say) would leave it to chance which one
  // the loader reads.
  ResourceModule module(GetParam().path);
  ASSERT_NE(module.get(), nullptr);
  int count = 0;
  // The result is not checked: with no manifest at all the callback never runs, count stays 0 and
  // the next line fails.
  EnumResourceNamesW(module.get(), RT_MANIFEST, countName, reinterpret_cast<LONG_PTR>(&count));
  EXPECT_EQ(count, 1);
}

#pragma pack(push, 2)
// The icon group resource: the .ico file's directory with resource ids instead of offsets.
struct IconGroupHeader {
  // Three words make six bytes, so the entries start at offset 6 in both the resource and the icon
  // file.
  WORD reserved;
  WORD type;
  WORD count;
};
// 14 bytes with the packing of 2. Default alignment would pad it to 16, and each entry after the
// first would be read from the wrong place.
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
// 16 bytes, the same as the group entry up to the last field, which is a four-byte file offset in
// place of the two-byte id.
struct IconFileEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  DWORD offset;
};
#pragma pack(pop)

TEST_P(Icon, IsTheConfiguredIconFile) {
  std::string file;
  ASSERT_EQ(readFileBytes(kIconPath, file), "");
  IconGroupHeader fileHeader;
  ASSERT_GE(file.size(), sizeof fileHeader);
  std::memcpy(&fileHeader, file.data(), sizeof fileHeader);
  // Makes sure the whole directory is there before the loop copies from it: three images need 6 +
  // 3 * 16 = 54 bytes.
  ASSERT_GE(file.size(), sizeof fileHeader + fileHeader.count * sizeof(IconFileEntry));

  ResourceModule module(GetParam().path);
  ASSERT_NE(module.get(), nullptr);
  std::string group = module.bytes(RT_GROUP_ICON, 1);
  ASSERT_GE(group.size(), sizeof(IconGroupHeader)) << "no icon group resource 1";
  IconGroupHeader header;
  std::memcpy(&header, group.data(), sizeof header);
  ASSERT_EQ(header.count, fileHeader.count);
  // An exact match, since nothing may follow the entries: three images give 6 + 3 * 14 = 48 bytes.
  ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(IconGroupEntry));

  for (WORD i = 0; i < header.count; ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    IconGroupEntry entry;
    // Entries lie at 6, 20, 34 and so on, which does not suit a DWORD's alignment, hence the copy
    // into a local structure.
    std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
    IconFileEntry fileEntry;
    std::memcpy(&fileEntry, file.data() + sizeof fileHeader + i * sizeof fileEntry,
                sizeof fileEntry);
    EXPECT_EQ(entry.width, fileEntry.width);
    EXPECT_EQ(entry.height, fileEntry.height);
    EXPECT_EQ(entry.bitCount, fileEntry.bitCount);
    ASSERT_EQ(entry.bytes, fileEntry.bytes);
    ASSERT_LE(fileEntry.offset + fileEntry.bytes, file.size());
    // The id leads to the image's own RT_ICON resource. A missing one comes back as empty bytes
    // and so fails the comparison, unless the file's image is empty too.
    EXPECT_EQ(module.bytes(RT_ICON, entry.id), file.substr(fileEntry.offset, fileEntry.bytes))
        << "the image's bytes differ from the icon file's";
  }
}

// The image drawn at its own size onto a plain background, as 0x00RRGGBB pixels, top row first.
std::vector<std::uint32_t> drawIcon(HICON icon, int size, std::uint32_t background) {
  // At 32 bits a pixel the rows need no padding, so the bitmap is one run of size * size values
  // that can be indexed directly.
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = size;
  bmi.bmiHeader.biHeight = -size;  // top-down
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Stays empty if the device context or the bitmap cannot be made; the caller notices by the
  // pixel count.
  std::vector<std::uint32_t> pixels;
  if (dc != nullptr && target != nullptr && bits != nullptr) {
    HGDIOBJ previous = SelectObject(dc, target);
    auto* p = static_cast<std::uint32_t*>(bits);
    std::fill(p, p + size * size, background);
    EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
    // GDI may queue drawing calls, so they must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    // The high byte is not part of the colour and may be changed by the drawing, so it is masked
    // off to keep comparisons to red, green and blue.
    for (int i = 0; i < size * size; ++i) pixels.push_back(p[i] & 0xFFFFFF);
    // A bitmap cannot be deleted while it is selected into a device context, so the former one
    // goes back first.
    SelectObject(dc, previous);
  }
  if (target != nullptr) DeleteObject(target);
  if (dc != nullptr) DeleteDC(dc);
  return pixels;
}

// Allows each colour channel to be off by up to 8, which leaves room for blending and scaling.
// Against 0x3C4B5E, 0x40505E passes with differences of 4, 5 and 0, while 0x3C4B67 fails because
// its blue is off by 9.
bool closeTo(std::uint32_t pixel, std::uint32_t rgb) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((rgb >> shift) & 0xFF);
    if (a - b > 8 || b - a > 8) return false;
  }
  return true;
}

// Every image as the shell draws it: decoded by the system at its own size (PNG images too, at
// every size) and drawn onto white and onto black. A pixel that comes out the same on both is
// opaque; an image the system cannot decode draws nothing.
TEST_P(Icon, EveryImageDrawsAtItsSize) {
  ResourceModule module(GetParam().path);
  ASSERT_NE(module.get(), nullptr);
  std::string group = module.bytes(RT_GROUP_ICON, 1);
  IconGroupHeader header;
  ASSERT_GE(group.size(), sizeof header);
  std::memcpy(&header, group.data(), sizeof header);
  ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(IconGroupEntry));
  // Without this an empty group would skip the loop and pass.
  ASSERT_GT(header.count, 0);
  for (WORD i = 0; i < header.count; ++i) {
    IconGroupEntry entry;
    std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
    // The width is a single byte, which cannot hold 256, so the icon format writes that size as 0.
    const int size = entry.width == 0 ? 256 : entry.width;
    SCOPED_TRACE(std::to_string(size) + " pixels");
    std::string image = module.bytes(RT_ICON, entry.id);
    ASSERT_FALSE(image.empty());
    // TRUE asks for an icon, not a cursor. The explicit size keeps the system from scaling the
    // image to its default icon size.
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()),
                                          static_cast<DWORD>(image.size()), TRUE, 0x00030000, size,
                                          size, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << "the system cannot decode the image, error " << GetLastError();
    // Zeroed so that a failed GetIconInfo leaves null handles, which lead to the failure branch
    // below and are not deleted.
    ICONINFO info = {};
    BITMAP bitmap = {};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) != 0) {
      EXPECT_EQ(bitmap.bmWidth, size);
      EXPECT_EQ(bitmap.bmHeight, size);
    } else {
      ADD_FAILURE() << "no colour bitmap";
    }
    // GetIconInfo makes new bitmaps that belong to the caller, so they are deleted apart from the
    // icon.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    const std::vector<std::uint32_t> onWhite = drawIcon(icon, size, 0xFFFFFF);
    const std::vector<std::uint32_t> onBlack = drawIcon(icon, size, 0x000000);
    // Both drawings are done, so the icon can go now, before the assertions below that may leave
    // the test early.
    DestroyIcon(icon);
    ASSERT_EQ(onWhite.size(), static_cast<size_t>(size * size));
    ASSERT_EQ(onBlack.size(), onWhite.size());
    int opaque = 0;
    // A fully transparent pixel shows the background and differs between the two, as does a partly
    // transparent one. An image that draws nothing therefore counts 0.
    for (size_t p = 0; p < onWhite.size(); ++p) opaque += onWhite[p] == onBlack[p] ? 1 : 0;
    // More than a quarter must be opaque: over 64 pixels at size 16, over 16384 at size 256.
    EXPECT_GT(opaque, size * size / 4) << "the image draws (almost) nothing";
    if (kIconIsDefault) {
      // The default icon: transparent corners, a slate square and the white symbol in the
      // middle.
      const auto at = [&](const std::vector<std::uint32_t>& px, int x, int y) {
        // Rows are stored one after the other from the top: at size 16, x = 3 and y = 2 is index
        // 35.
        return px[static_cast<size_t>(y * size + x)];
      };
      // The corner must show each background unchanged. Checking just one would also accept a
      // corner painted in that colour.
      EXPECT_EQ(at(onWhite, 0, 0), 0xFFFFFFu);
      EXPECT_EQ(at(onBlack, 0, 0), 0x000000u);
      // Checked on black, because on white a hole in the symbol would look the same as the symbol.
      EXPECT_PRED2(closeTo, at(onBlack, size / 2, size / 2), 0xFFFFFFu);
      // A point left of the middle, (51, 128) at size 256. Finding the slate colour on both
      // backgrounds shows that the square is opaque there.
      EXPECT_PRED2(closeTo, at(onWhite, size / 5, size / 2), 0x3C4B5Eu);
      EXPECT_PRED2(closeTo, at(onBlack, size / 5, size / 2), 0x3C4B5Eu);
    }
  }
}

// Gives each test the exe's name as its suffix instead of an index. GoogleTest needs these names
// to be unique within a suite and made of letters, digits and underscores.
std::string exeName(const ::testing::TestParamInfo<LauncherExe>& info) { return info.param.name; }

// Each suite needs its own instantiation, so that all of its tests run once for every entry of
// kLauncherExes.
INSTANTIATE_TEST_SUITE_P(Exes, VersionResource, ::testing::ValuesIn(kLauncherExes), exeName);
INSTANTIATE_TEST_SUITE_P(Exes, Manifest, ::testing::ValuesIn(kLauncherExes), exeName);
INSTANTIATE_TEST_SUITE_P(Exes, Icon, ::testing::ValuesIn(kLauncherExes), exeName);

}  // namespace
}  // namespace release
