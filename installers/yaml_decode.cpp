// Decoding a composed document into AppConf.
//
// The walk keeps its own stack, so neither deep merge chains nor aliases grow the machine stack.
// It runs with merge lists taken in document order, which gives the type errors and duplicate
// keys in document order. When that found nothing and the document merges a list of mappings,
// it runs again with merge lists taken last to first, so that the first mapping of a list wins;
// without such a list both orders are the same walk.
//
// The composer is told which keys the record names, so the values of all other keys in the
// mappings that are applied as groups are never built (see KeyFilter).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config.h"
#include "quote.h"
#include "yaml_compose.h"
#include "yaml_node.h"
#include "yaml_resolve.h"

namespace orvan {

// Literals compared as string_view literals: their length is known when compiling, where a plain
// literal costs a strlen call each time in a build optimised for size.
using namespace std::string_view_literals;

namespace {

using yaml::isMergeKey;
using yaml::keyScalar;
using yaml::Node;
using yaml::NodeKind;
using yaml::ScalarTag;

enum class Group { Root, Update, Application };

enum class Member {
  None,
  BaseDir,
  Update,
  ZuvApplication,
  RollUpdate,
  CleanAfterUpdate,
  RestartExitCode,
  JavaExecutable,
  JvmOpts,
  PlatformBootstrap,
  PlatformUpdateUrl,
  ApplicationUpdateUrl,
  ApplicationArguments,
};

Member memberOf(Group group, std::string_view key) {
  switch (group) {
    case Group::Root:
      if (key == "baseDir"sv) return Member::BaseDir;
      if (key == "update"sv) return Member::Update;
      if (key == "zuvApplication"sv) return Member::ZuvApplication;
      break;
    case Group::Update:
      if (key == "rollUpdate"sv) return Member::RollUpdate;
      if (key == "cleanAfterUpdate"sv) return Member::CleanAfterUpdate;
      if (key == "restartExitCode"sv) return Member::RestartExitCode;
      break;
    case Group::Application:
      if (key == "javaExecutable"sv) return Member::JavaExecutable;
      if (key == "jvmOpts"sv) return Member::JvmOpts;
      if (key == "platformBootstrap"sv) return Member::PlatformBootstrap;
      if (key == "platformUpdateUrl"sv) return Member::PlatformUpdateUrl;
      if (key == "applicationUpdateUrl"sv) return Member::ApplicationUpdateUrl;
      if (key == "applicationArguments"sv) return Member::ApplicationArguments;
      break;
  }
  return Member::None;
}

// What the decoder does with the value of key in a mapping applied as group.
int valueOf(int group, std::string_view key) {
  switch (memberOf(static_cast<Group>(group), key)) {
    case Member::None:
      return yaml::KeyFilter::kValueUnread;
    case Member::Update:
      return static_cast<int>(Group::Update);
    case Member::ZuvApplication:
      return static_cast<int>(Group::Application);
    default:
      return yaml::KeyFilter::kValueRead;
  }
}

const char* groupTypeName(Group group) {
  switch (group) {
    case Group::Root:
      return "AppConf";
    case Group::Update:
      return "UpdateConf";
    case Group::Application:
      break;
  }
  return "ApplicationConf";
}

// What a scalar means once its tag is known.
enum class Kind { Null, Bool, Number, Text };

struct Scalar {
  Kind kind = Kind::Text;
  std::string_view tag;  // as type errors show it: a standard short name, or explicitTag
  std::string explicitTag;
  std::string binary;     // the decoded bytes of a !!binary scalar
  std::string_view text;  // the value a text takes: as written, or the decoded bytes
};

// Work done through aliases is counted in nodes reached and in bytes of text taken, and each may
// exceed what the document holds (its nodes; its nodes and their text) only by this factor, plus
// a constant for tiny documents; past it the document is taken as an alias bomb. Bytes that hold
// no node, comments and blank space, buy no work: a bomb padded with them fails as fast as
// without.
constexpr std::size_t kAliasWorkFactor = 16;
constexpr std::size_t kAliasWorkBase = 10000;
// Every pair of equal keys is an item; n equal keys make n(n-1)/2 of them, so the listing stops
// after this many.
constexpr std::size_t kMaxDuplicateItems = 1000;

// Keys of a large mapping in an open-addressing table: each slot holds a key's hash and the index
// of the latest key with its text, so that a probe compares texts only when the hashes agree and
// touches one array, whatever the number of keys.
class KeyTable {
 public:
  explicit KeyTable(std::size_t keys) {
    std::size_t size = 16;
    while (size < 2 * keys) size *= 2;
    slots_.assign(size, Slot{0, kEmpty});
    mask_ = size - 1;
  }

  // The index of the latest key equal to text before index, which takes its place; kEmpty when
  // text is new. texts(i) gives the text of key i.
  template <typename Texts>
  std::uint32_t replace(std::string_view text, std::uint32_t index, const Texts& texts) {
    const std::uint64_t h = std::hash<std::string_view>{}(text);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t at = static_cast<std::size_t>(h) & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.index == kEmpty) {
        slot = Slot{tag, index};
        return kEmpty;
      }
      if (slot.tag == tag && texts(slot.index) == text) {
        return std::exchange(slot.index, index);
      }
    }
  }

  static constexpr std::uint32_t kEmpty = UINT32_MAX;

 private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t index;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

class Decoder {
 public:
  Decoder(const yaml::Document& doc, bool firstWins)
      : doc_(doc),
        firstWins_(firstWins),
        nodeBudget_(kAliasWorkBase + kAliasWorkFactor * doc.nodeCount),
        byteBudget_(kAliasWorkBase + kAliasWorkFactor * (doc.nodeCount + doc.textBytes)) {}

  // Decodes into conf; a stopping error is returned, the collected items are in items().
  Error run(AppConf& conf) {
    conf_ = &conf;
    stack_.reserve(8);
    if (doc_.root == nullptr) return {};
    if (Error err = group(doc_.root, Group::Root)) return err;
    while (!stack_.empty()) {
      if (Error err = step()) return err;
    }
    return {};
  }

  const std::vector<std::string>& items() const { return items_; }
  bool mergedList() const { return mergedList_; }

 private:
  struct Frame {
    const Node* node;  // a mapping to apply, or a sequence of mappings to merge
    Group group;
    const Node* via;   // the alias through which node was reached, released with the frame
    std::size_t next;  // the next key (mapping) or item (merge list)
    bool mergeList;
  };

  // Follows n through an alias. An alias already being followed means the value contains
  // itself. Every node reached costs work; through aliases that work is limited.
  Error enter(const Node*& n, const Node*& via) {
    via = nullptr;
    if (n->kind == NodeKind::Alias) {
      if (n->following) {
        return Error("yaml: anchor '" + std::string(n->text) + "' value contains itself");
      }
      n->following = true;
      ++aliasDepth_;
      via = n;
      n = n->target;
    }
    return spend(1, n->kind == NodeKind::Scalar ? n->text.size() : 0);
  }

  void leave(const Node* via) {
    if (via == nullptr) return;
    via->following = false;
    --aliasDepth_;
  }

  // Counts work done through an alias: nodes reached, and bytes of text taken or written.
  Error spend(std::size_t nodes, std::size_t bytes) {
    if (aliasDepth_ == 0) return {};
    nodeWork_ += nodes;
    byteWork_ += bytes;
    if (nodeWork_ > nodeBudget_ || byteWork_ > byteBudget_) {
      return Error("yaml: document contains excessive aliasing");
    }
    return {};
  }

  // A scalar's text as items show it: between backquotes, cut to its first 7 bytes and "..."
  // when it is longer than 10.
  static void appendShown(std::string& item, std::string_view value) {
    item += '`';
    if (value.size() > 10) {
      item.append(value.substr(0, 7)).append("...");
    } else {
      item.append(value);
    }
    item += '`';
  }

  Error collect(std::string item) {
    Error err = spend(0, item.size());
    items_.push_back(std::move(item));
    return err;
  }

  Error typeError(const Node& n, std::string_view tag, std::string_view target) {
    std::string item = "line " + std::to_string(n.line) + ": cannot unmarshal ";
    item += tag;
    if (n.kind == NodeKind::Scalar) {
      item += ' ';
      appendShown(item, n.text);
    }
    item.append(" into ").append(target);
    return collect(std::move(item));
  }

  Error collectionTypeError(const Node& n, std::string_view target) {
    return typeError(n, n.kind == NodeKind::Sequence ? "!!seq" : "!!map", target);
  }

  // The tag of a scalar that is about to be decoded, checked against an explicit standard tag.
  Error resolve(const Node& n, Scalar& out) {
    out.text = n.text;
    ScalarTag tag = ScalarTag::Str;
    if (n.tag.empty() || n.tag == "!"sv) {
      if (n.plain && n.tag.empty()) tag = yaml::resolvePlain(n.text);
      out.tag = yaml::shortName(tag);
    } else {
      out.explicitTag = yaml::shortTag(n.tag);
      out.tag = out.explicitTag;
      if (out.tag == "!!binary"sv) {
        if (!yaml::decodeBase64(n.text, out.binary)) {
          return Error("yaml: !!binary value contains invalid base64 data");
        }
        out.text = out.binary;
        out.kind = Kind::Text;
        return {};
      }
      const ScalarTag checked[] = {ScalarTag::Null,  ScalarTag::Bool,      ScalarTag::Int,
                                   ScalarTag::Float, ScalarTag::Timestamp, ScalarTag::Str};
      bool standard = false;
      for (ScalarTag t : checked) {
        if (out.tag == yaml::shortName(t)) tag = t, standard = true;
      }
      if (standard && tag != ScalarTag::Str) {
        const ScalarTag written = yaml::resolvePlain(n.text);
        const bool fits = written == tag || (tag == ScalarTag::Float && written == ScalarTag::Int);
        if (!fits) {
          return Error("yaml: cannot decode " + std::string(yaml::shortName(written)) + " `" +
                       std::string(n.text) + "` as a " + out.explicitTag);
        }
      }
    }
    switch (tag) {
      case ScalarTag::Null:
        out.kind = Kind::Null;
        break;
      case ScalarTag::Bool:
        out.kind = Kind::Bool;
        break;
      case ScalarTag::Int:
      case ScalarTag::Float:
      case ScalarTag::Timestamp:
        out.kind = Kind::Number;
        break;
      case ScalarTag::Str:
        out.kind = Kind::Text;
        break;
    }
    return {};
  }

  Error text(const Node* n, std::string& member) {
    const Node* via;
    if (Error err = enter(n, via)) return err;
    Error err;
    if (n->kind != NodeKind::Scalar) {
      err = collectionTypeError(*n, "string");
    } else {
      Scalar s;
      err = resolve(*n, s);
      if (!err && s.kind != Kind::Null) member.assign(s.text);
    }
    leave(via);
    return err;
  }

  Error boolean(const Node* n, bool& member) {
    const Node* via;
    if (Error err = enter(n, via)) return err;
    Error err;
    if (n->kind != NodeKind::Scalar) {
      err = collectionTypeError(*n, "bool");
    } else {
      Scalar s;
      err = resolve(*n, s);
      if (!err) {
        std::string_view t = s.text;
        if (s.kind == Kind::Bool) {
          member = t[0] == 't' || t[0] == 'T';
        } else if (s.kind == Kind::Text &&
                   (t == "y"sv || t == "Y"sv || t == "yes"sv || t == "Yes"sv || t == "YES"sv ||
                    t == "on"sv || t == "On"sv || t == "ON"sv)) {
          member = true;
        } else if (s.kind == Kind::Text &&
                   (t == "n"sv || t == "N"sv || t == "no"sv || t == "No"sv || t == "NO"sv ||
                    t == "off"sv || t == "Off"sv || t == "OFF"sv)) {
          member = false;
        } else if (s.kind != Kind::Null) {
          err = typeError(*n, s.tag, "bool");
        }
      }
    }
    leave(via);
    return err;
  }

  // The restart exit code, an integer from 1 to 255: the codes that both systems pass from Java
  // to the launcher unchanged. Only an int scalar is one: a quoted "5" is a text, 5.0 a float.
  // A value outside the range is collected like a type error, since like one it is a value that
  // does not fit its member, and the writer sees every such value of the file at once.
  Error exitCode(const Node* n, int& member) {
    const Node* via;
    if (Error err = enter(n, via)) return err;
    Error err;
    if (n->kind != NodeKind::Scalar) {
      err = collectionTypeError(*n, "int");
    } else {
      Scalar s;
      err = resolve(*n, s);
      if (!err && s.kind == Kind::Number && s.tag == yaml::shortName(ScalarTag::Int)) {
        const std::int64_t value = yaml::intValue(n->text);
        if (value >= 1 && value <= 255) {
          member = static_cast<int>(value);
        } else {
          std::string item = "line " + std::to_string(n->line) +
                             ": update.restartExitCode must be from 1 to 255, not ";
          appendShown(item, n->text);
          err = collect(std::move(item));
        }
      } else if (!err && s.kind != Kind::Null) {
        err = typeError(*n, s.tag, "int");
      }
    }
    leave(via);
    return err;
  }

  Error list(const Node* n, std::vector<std::string>& member) {
    const Node* via;
    if (Error err = enter(n, via)) return err;
    Error err;
    if (n->kind == NodeKind::Mapping) {
      err = collectionTypeError(*n, "[]string");
    } else if (n->kind == NodeKind::Scalar) {
      Scalar s;
      err = resolve(*n, s);
      if (!err && s.kind == Kind::Null) {
        member.clear();
      } else if (!err) {
        err = typeError(*n, s.tag, "[]string");
      }
    } else {
      std::vector<std::string> values;
      values.reserve(n->items.size());
      // A scalar met again, as through a list of aliases of one anchor, means what it meant the
      // time before: taken again without resolving its tag once more.
      const Node* last = nullptr;
      bool lastTaken = false;
      for (const Node* item : n->items) {
        const Node* itemVia;
        if ((err = enter(item, itemVia))) break;
        if (item == last) {
          if (lastTaken) values.push_back(values.back());
        } else if (item->kind != NodeKind::Scalar) {
          err = collectionTypeError(*item, "string");
        } else {
          Scalar s;
          err = resolve(*item, s);
          last = item;
          lastTaken = !err && s.kind != Kind::Null;
          if (lastTaken) values.emplace_back(s.text);
        }
        leave(itemVia);
        if (err) break;
      }
      if (!err) member = std::move(values);
    }
    leave(via);
    return err;
  }

  // A mapping (or null) in the place of a group.
  Error group(const Node* n, Group g) {
    const Node* via;
    if (Error err = enter(n, via)) return err;
    Error err;
    if (n->kind == NodeKind::Mapping) return pushMapping(n, g, via);
    if (n->kind == NodeKind::Sequence) {
      err = collectionTypeError(*n, groupTypeName(g));
    } else {
      Scalar s;
      err = resolve(*n, s);
      if (!err && s.kind != Kind::Null) err = typeError(*n, s.tag, groupTypeName(g));
    }
    leave(via);
    return err;
  }

  // Every pair of equal keys is an item, ordered by the earlier key and then the later one.
  Error duplicates(const Node& map, bool& found) {
    found = false;
    const std::size_t count = map.items.size() / 2;
    if (count < 2 || map.keysDistinct) return {};
    constexpr std::uint32_t kNone = KeyTable::kEmpty;
    // Keys of equal text are chained in document order: nextEqual[i] is the next key equal to
    // key i. A small mapping, as every hand-written one is, is compared pair by pair without
    // touching the heap; a large one goes through a table of its keys.
    constexpr std::size_t kSmallMapping = 16;
    std::uint32_t smallNext[kSmallMapping];
    std::vector<std::uint32_t> largeNext;
    std::uint32_t* nextEqual = smallNext;
    std::size_t bytes = 0;
    if (count <= kSmallMapping) {
      for (std::size_t i = 0; i < count; ++i) {
        nextEqual[i] = kNone;
        const Node* key = keyScalar(map.items[2 * i]);
        if (key == nullptr) continue;
        bytes += key->text.size();
        for (std::size_t j = i + 1; j < count; ++j) {
          const Node* other = keyScalar(map.items[2 * j]);
          if (other != nullptr && other->text == key->text) {
            nextEqual[i] = static_cast<std::uint32_t>(j);
            found = true;
            break;
          }
        }
      }
    } else {
      // 32-bit indices suffice: 2^32 keys would take hundreds of GiB of nodes.
      KeyTable table(count);
      auto texts = [&map](std::uint32_t i) { return keyScalar(map.items[2 * i])->text; };
      for (std::size_t i = 0; i < count; ++i) {
        const Node* key = keyScalar(map.items[2 * i]);
        if (key == nullptr) continue;
        bytes += key->text.size();
        const auto index = static_cast<std::uint32_t>(i);
        const std::uint32_t earlier = table.replace(key->text, index, texts);
        if (earlier == kNone) continue;
        if (!found) {
          // Chains are needed from the first pair on; keys before it had no equal so far.
          largeNext.assign(count, kNone);
          nextEqual = largeNext.data();
          found = true;
        }
        nextEqual[earlier] = index;
      }
      if (!found) nextEqual = nullptr;
    }
    if (Error err = spend(0, bytes)) return err;
    if (!found) {
      map.keysDistinct = true;
      return {};
    }
    for (std::size_t i = 0; i < count; ++i) {
      for (std::uint32_t j = nextEqual[i]; j != kNone; j = nextEqual[j]) {
        if (duplicateItems_ == kMaxDuplicateItems) return {};
        ++duplicateItems_;
        const Node& earlier = *map.items[2 * i];
        const Node& later = *map.items[2 * j];
        std::string item = "line " + std::to_string(later.line) + ": mapping key " +
                           quoteText(keyScalar(&later)->text) + " already defined at line " +
                           std::to_string(earlier.line);
        if (Error err = spend(0, item.size())) return err;
        items_.push_back(std::move(item));
      }
    }
    return {};
  }

  Error pushMapping(const Node* map, Group g, const Node* via) {
    // Walking the keys is work too, whether or not they were checked before.
    if (Error err = spend(map->items.size() / 2, 0)) return err;
    bool dup = false;
    if (Error err = duplicates(*map, dup)) return err;
    if (dup) {
      // A mapping with equal keys is not applied at all.
      leave(via);
      return {};
    }
    stack_.push_back(Frame{map, g, via, 0, false});
    return {};
  }

  Error merge(const Node* value, Group g) {
    const Node* via;
    if (Error err = enter(value, via)) return err;
    if (value->kind == NodeKind::Mapping) return pushMapping(value, g, via);
    bool ok = value->kind == NodeKind::Sequence;
    if (ok) {
      for (const Node* item : value->items) {
        const Node* target = item->kind == NodeKind::Alias ? item->target : item;
        ok = ok && target->kind == NodeKind::Mapping;
      }
    }
    if (!ok) return Error("yaml: map merge requires map or sequence of maps as the value");
    mergedList_ = true;
    stack_.push_back(Frame{value, g, via, 0, true});
    return {};
  }

  Error step() {
    Frame& f = stack_.back();
    const std::size_t size = f.node->items.size();
    if (f.mergeList) {
      if (f.next == size) return pop();
      const std::size_t index = firstWins_ ? size - 1 - f.next : f.next;
      ++f.next;
      const Node* item = f.node->items[index];
      const Group g = f.group;
      const Node* via;
      if (Error err = enter(item, via)) return err;
      return pushMapping(item, g, via);
    }
    if (f.next == size) return pop();
    const Node* key = f.node->items[f.next];
    const Node* value = f.node->items[f.next + 1];
    f.next += 2;
    const Group g = f.group;
    if (isMergeKey(*key)) return merge(value, g);
    // Keys the record does not name are skipped with their values unread.
    const Node* name = keyScalar(key);
    if (name == nullptr) return {};
    AppConf& c = *conf_;
    switch (memberOf(g, name->text)) {
      case Member::None:
        return {};
      case Member::BaseDir:
        return text(value, c.BaseDir);
      case Member::Update:
        return group(value, Group::Update);
      case Member::ZuvApplication:
        return group(value, Group::Application);
      case Member::RollUpdate:
        return boolean(value, c.Update.RollUpdate);
      case Member::CleanAfterUpdate:
        return boolean(value, c.Update.CleanAfterUpdate);
      case Member::RestartExitCode:
        return exitCode(value, c.Update.RestartExitCode);
      case Member::JavaExecutable:
        return text(value, c.ZuvApplication.JavaExecutable);
      case Member::JvmOpts:
        return list(value, c.ZuvApplication.JvmOpts);
      case Member::PlatformBootstrap:
        return text(value, c.ZuvApplication.PlatformBootstrap);
      case Member::PlatformUpdateUrl:
        return text(value, c.ZuvApplication.PlatformUpdateUrl);
      case Member::ApplicationUpdateUrl:
        return text(value, c.ZuvApplication.ApplicationUpdateUrl);
      case Member::ApplicationArguments:
        return list(value, c.ZuvApplication.ApplicationArguments);
    }
    return {};
  }

  Error pop() {
    leave(stack_.back().via);
    stack_.pop_back();
    return {};
  }

  const yaml::Document& doc_;
  const bool firstWins_;
  const std::size_t nodeBudget_;
  const std::size_t byteBudget_;
  AppConf* conf_ = nullptr;
  std::vector<Frame> stack_;
  std::size_t aliasDepth_ = 0;  // aliases being followed
  std::size_t nodeWork_ = 0;
  std::size_t byteWork_ = 0;
  std::size_t duplicateItems_ = 0;
  std::vector<std::string> items_;
  bool mergedList_ = false;
};

}  // namespace

Error decodeConf(std::string_view text, AppConf& conf) {
  yaml::Document doc;
  const yaml::KeyFilter filter{static_cast<int>(Group::Root), valueOf};
  if (Error err = yaml::composeFirstDocument(text, doc, &filter)) return err;
  const AppConf given = conf;
  Decoder inOrder(doc, false);
  if (Error err = inOrder.run(conf)) return err;
  if (!inOrder.items().empty()) {
    std::string message = "yaml: unmarshal errors:";
    for (const std::string& item : inOrder.items()) message.append("\n  ").append(item);
    return Error(std::move(message));
  }
  if (!inOrder.mergedList()) return {};
  conf = given;
  Decoder firstWins(doc, true);
  return firstWins.run(conf);
}

}  // namespace orvan
