#pragma once

// A YAML document as a graph of nodes, built from libyaml's events. Aliases stay nodes of their
// own that point at the anchored node, so a value that contains itself is a cycle in the graph;
// the decoder, not the composer, walks through aliases.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace orvan::yaml {

enum class NodeKind : unsigned char { Scalar, Sequence, Mapping, Alias };

struct Node {
  NodeKind kind = NodeKind::Scalar;
  bool plain = false;        // a scalar written without quotes or block indicator
  std::size_t line = 0;      // 1-based line where the node starts
  std::string text;          // scalar: its value; alias: the anchor's name
  std::string tag;           // explicit tag as libyaml expanded it ("tag:yaml.org,2002:int"), or ""
  std::vector<Node*> items;  // sequence: its items; mapping: key, value, key, value, ...
  const Node* target = nullptr;  // alias: the anchored node
};

struct Document {
  std::deque<Node> nodes;      // owns every node; children point into it
  const Node* root = nullptr;  // null for a stream without a document
  std::size_t inputSize = 0;   // bytes of the text the document came from
};

}  // namespace orvan::yaml
