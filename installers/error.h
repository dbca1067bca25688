#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvan {

// What callers branch on. NotExist covers "file not found", "path not found" and "network path
// not found" on Windows and ENOENT on POSIX.
enum class ErrorKind { None, NotExist, Other };

// The error value every routine returns beside its result: empty on success, otherwise one line
// of text. File-system errors read "op path: description".
class Error {
 public:
  Error() = default;
  explicit Error(std::string text, ErrorKind kind = ErrorKind::Other)
      : kind_(kind), text_(std::move(text)) {}

  explicit operator bool() const noexcept { return kind_ != ErrorKind::None; }
  ErrorKind kind() const noexcept { return kind_; }
  const std::string& text() const noexcept { return text_; }

 private:
  ErrorKind kind_ = ErrorKind::None;
  std::string text_;
};

// "op path: description", with the path exactly as the caller passed it.
inline Error pathError(std::string_view op, std::string_view path, std::string_view description,
                       ErrorKind kind = ErrorKind::Other) {
  std::string text;
  text.reserve(op.size() + path.size() + description.size() + 3);
  text.append(op).append(" ").append(path).append(": ").append(description);
  return Error(std::move(text), kind);
}

}  // namespace orvan
