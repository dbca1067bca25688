#pragma once

// A bump allocator for one document's nodes, texts and child lists: nothing is freed on its own,
// everything goes at once with the arena. The first bytes come from a buffer inside the arena
// itself, so a small configuration is composed without touching the heap for them.

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

namespace orvan::yaml {

class Arena {
 public:
  Arena() = default;
  ~Arena() {
    while (blocks_ != nullptr) {
      Block* prev = blocks_->prev;
      ::operator delete(blocks_);
      blocks_ = prev;
    }
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Uninitialised, suitably aligned storage for count objects of T, valid as long as the arena.
  template <typename T>
  T* allocate(std::size_t count) {
    // T is the element type, a pointer for child lists, so sizeof(T) is meant.
    return static_cast<T*>(
        allocateBytes(sizeof(T) * count, alignof(T)));  // NOLINT(bugprone-sizeof-expression)
  }

  std::string_view copy(const char* data, std::size_t size) {
    if (size == 0) return {};
    char* to = allocate<char>(size);
    std::memcpy(to, data, size);
    return {to, size};
  }

 private:
  struct Block {
    Block* prev;
  };

  static constexpr std::size_t kInlineBytes = 4096;
  static constexpr std::size_t kFirstBlockBytes = 16 * 1024;
  static constexpr std::size_t kMaxBlockBytes = 1024 * 1024;

  void* allocateBytes(std::size_t size, std::size_t align) {
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (at > capacity_ || size > capacity_ - at) {
      grow(size + align);
      at = (used_ + align - 1) & ~(align - 1);
    }
    used_ = at + size;
    return base_ + at;
  }

  void grow(std::size_t need) {
    std::size_t bytes = nextBlockBytes_;
    if (nextBlockBytes_ < kMaxBlockBytes) nextBlockBytes_ *= 2;
    if (bytes < need) bytes = need;
    // The block's header sits in front of its storage, padded to the strictest alignment.
    constexpr std::size_t kHeader =
        (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    auto* block = static_cast<Block*>(::operator new(kHeader + bytes));
    block->prev = blocks_;
    blocks_ = block;
    base_ = reinterpret_cast<char*>(block) + kHeader;
    capacity_ = bytes;
    used_ = 0;
  }

  alignas(std::max_align_t) char inline_[kInlineBytes];
  char* base_ = inline_;
  std::size_t capacity_ = kInlineBytes;
  std::size_t used_ = 0;
  std::size_t nextBlockBytes_ = kFirstBlockBytes;
  Block* blocks_ = nullptr;
};

}  // namespace orvan::yaml
