#include "yaml_compose.h"

#include <yaml.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace orvan::yaml {
namespace {

class Parser {
 public:
  Parser() { ok_ = yaml_parser_initialize(&parser_) != 0; }
  ~Parser() { yaml_parser_delete(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_{};
  bool ok_ = false;
};

class Event {
 public:
  Event() = default;
  ~Event() { yaml_event_delete(&event_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  yaml_event_t* get() { return &event_; }
  const yaml_event_t& operator*() const { return event_; }

 private:
  yaml_event_t event_{};
};

// libyaml counts lines from 0; a problem on the first line is reported without one.
Error syntaxError(std::size_t line0, std::string_view problem) {
  std::string text = "yaml: ";
  if (line0 > 0) text += "line " + std::to_string(line0 + 1) + ": ";
  text += problem;
  return Error(std::move(text));
}

Error parserError(const yaml_parser_t& p) {
  const char* problem = p.problem != nullptr ? p.problem : "out of memory";
  switch (p.error) {
    case YAML_SCANNER_ERROR:
    case YAML_PARSER_ERROR:
      return syntaxError(p.problem_mark.line, problem);
    default:
      // Reader (encoding) errors carry a byte offset, not a line.
      return Error(std::string("yaml: ") + problem);
  }
}

std::string fromLibyaml(const yaml_char_t* s) {
  return s != nullptr ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

class Composer {
 public:
  explicit Composer(Document& doc) : doc_(doc) {}

  Error run(yaml_parser_t* parser) {
    for (;;) {
      Event ev;
      if (!yaml_parser_parse(parser, ev.get())) return parserError(*parser);
      const yaml_event_t& e = *ev;
      switch (e.type) {
        case YAML_STREAM_START_EVENT:
          break;
        case YAML_DOCUMENT_START_EVENT: {
          // libyaml also takes 1.2; the configuration is read by the 1.1 rules only.
          const yaml_version_directive_t* v = e.data.document_start.version_directive;
          if (v != nullptr && (v->major != 1 || v->minor != 1)) {
            return syntaxError(e.start_mark.line, "found incompatible YAML document");
          }
          break;
        }
        case YAML_DOCUMENT_END_EVENT:
        case YAML_STREAM_END_EVENT:
          return {};
        case YAML_ALIAS_EVENT: {
          std::string name = fromLibyaml(e.data.alias.anchor);
          auto it = anchors_.find(name);
          if (it == anchors_.end()) {
            return Error("yaml: unknown anchor '" + name + "' referenced");
          }
          Node& n = add(NodeKind::Alias, e);
          n.text = std::move(name);
          n.target = it->second;
          break;
        }
        case YAML_SCALAR_EVENT: {
          Node& n = add(NodeKind::Scalar, e);
          n.text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
          n.tag = fromLibyaml(e.data.scalar.tag);
          n.plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
          anchor(e.data.scalar.anchor, n);
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          const bool seq = e.type == YAML_SEQUENCE_START_EVENT;
          if (open_.size() >= kMaxDepth) {
            return syntaxError(e.start_mark.line,
                               "exceeded max depth of " + std::to_string(kMaxDepth));
          }
          Node& n = add(seq ? NodeKind::Sequence : NodeKind::Mapping, e);
          n.tag = fromLibyaml(seq ? e.data.sequence_start.tag : e.data.mapping_start.tag);
          // Registered before the items are read, so an alias among them refers to the
          // collection itself.
          anchor(seq ? e.data.sequence_start.anchor : e.data.mapping_start.anchor, n);
          open_.push_back(&n);
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
          open_.pop_back();
          break;
        case YAML_NO_EVENT:
          return Error("yaml: unexpected end of events");
      }
    }
  }

 private:
  Node& add(NodeKind kind, const yaml_event_t& e) {
    Node& n = doc_.nodes.emplace_back();
    n.kind = kind;
    n.line = e.start_mark.line + 1;
    if (open_.empty()) {
      doc_.root = &n;
    } else {
      open_.back()->items.push_back(&n);
    }
    return n;
  }

  void anchor(const yaml_char_t* name, const Node& n) {
    if (name != nullptr) anchors_[fromLibyaml(name)] = &n;
  }

  Document& doc_;
  std::vector<Node*> open_;
  std::unordered_map<std::string, const Node*> anchors_;
};

}  // namespace

Error composeFirstDocument(std::string_view text, Document& doc) {
  Parser parser;
  if (!parser.ok()) return Error("yaml: out of memory");
  yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  doc.inputSize = text.size();
  return Composer(doc).run(parser.get());
}

}  // namespace orvan::yaml
