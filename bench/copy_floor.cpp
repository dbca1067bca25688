// The floor for the launcher's tree copy: the same method with nothing around it. Copies the
// tree SRC over DST in name order, creating directories that are missing, streaming each file
// through one 32 KiB buffer, flushing it to the device, carrying its permission bits over and
// closing it; links are skipped. Plain system calls, no error values, no path cleaning.
//
//   bench_copy_floor SRC DST

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

char buffer[32768];

[[noreturn]] void fail(const char* op, const std::string& path) {
  std::fprintf(stderr, "bench_copy_floor: %s %s: %s\n", op, path.c_str(), std::strerror(errno));
  std::exit(1);
}

void copyFile(const std::string& src, const std::string& dst) {
  const int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("open", src);
  const int out = open(dst.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) fail("open", dst);
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0) fail("read", src);
    if (got == 0) break;
    if (write(out, buffer, static_cast<size_t>(got)) != got) fail("write", dst);
  }
  if (fsync(out) != 0) fail("sync", dst);
  struct stat st {};
  if (fstat(in, &st) != 0) fail("stat", src);
  if (fchmod(out, st.st_mode & 07777) != 0) fail("chmod", dst);
  if (close(out) != 0) fail("close", dst);
  close(in);
}

void copyDir(const std::string& src, const std::string& dst) {
  struct stat st {};
  if (stat(src.c_str(), &st) != 0) fail("stat", src);
  if (mkdir(dst.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST) fail("mkdir", dst);
  DIR* dir = opendir(src.c_str());
  if (!dir) fail("open", src);
  struct Entry {
    std::string name;
    unsigned char type;
  };
  std::vector<Entry> entries;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat es {};
      if (fstatat(dirfd(dir), e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) fail("lstat", src);
      type = S_ISDIR(es.st_mode) ? DT_DIR : S_ISLNK(es.st_mode) ? DT_LNK : DT_REG;
    }
    entries.push_back({e->d_name, type});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (const Entry& e : entries) {
    const std::string from = src + "/" + e.name;
    const std::string to = dst + "/" + e.name;
    if (e.type == DT_DIR) {
      copyDir(from, to);
    } else if (e.type != DT_LNK) {
      copyFile(from, to);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_copy_floor SRC DST\n");
    return 2;
  }
  copyDir(argv[1], argv[2]);
  return 0;
}
