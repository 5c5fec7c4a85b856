// The order in which a save writes a node's link lines, for the save and for
// every reading of the document as the game reads the file it saves.
#pragma once

#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include "nodes.h"
#include "property.h"

namespace talkwright {

// CProperty::IsLongText's test, in line: the save asks it of every property,
// and the framework's comparison with a C string is a call that measures the
// literal each time.
inline bool IsNamed(const CString& name, std::string_view what) { return std::string_view(name.Std()) == what; }

// The link as read of a child of parent: null when the child was not read
// under it or has moved since.
inline const CNode::ReadLink* ReadLinkUnder(const CNode* parent, const CNode* child) {
  return child->GetParent() == parent ? child->GetReadLink() : nullptr;
}

// A node's link lines in the order the save writes them: the links read from the
// file in the order they were read (those that became children and those kept as
// properties alike), then the children linked in the editor, in child order.
class LinkOrder {
 public:
  struct Entry {
    int order;              // place among the lines that stand among the links; INT_MAX: linked in the editor
    const CNode* child;     // a child, or
    const CProperty* line;  // a line that stands among the links (a link kept as a property, or another)
  };
  // The node's lines that stand among its links are skipped where the other
  // properties are written, and written here among the children.
  static bool IsAmongLinks(const CProperty* p) { return p->GetLinkOrder() >= 0; }
  const std::vector<Entry>& Of(const CNode* node) {
    m_entries.clear();
    for (const CNode* child : node->Children()) {
      const CNode::ReadLink* read = ReadLinkUnder(node, child);
      m_entries.push_back({read ? read->order : INT_MAX, child, nullptr});
    }
    for (const CProperty* p : node->Properties())
      if (IsAmongLinks(p)) m_entries.push_back({p->GetLinkOrder(), nullptr, p});
    // Mostly in order already (read links come as they were read): then nothing
    // moves, and a short list is put in order in place, where a stable sort
    // would take a buffer from the heap for every node.
    const auto before = [](const Entry& a, const Entry& b) { return a.order < b.order; };
    if (std::is_sorted(m_entries.begin(), m_entries.end(), before)) return m_entries;
    if (m_entries.size() <= kShort) {
      for (size_t i = 1; i < m_entries.size(); ++i)
        for (size_t j = i; j > 0 && before(m_entries[j], m_entries[j - 1]); --j) std::swap(m_entries[j], m_entries[j - 1]);
    } else {
      std::stable_sort(m_entries.begin(), m_entries.end(), before);
    }
    return m_entries;
  }

 private:
  static constexpr size_t kShort = 16;  // sorted in place up to this many lines
  std::vector<Entry> m_entries;  // reused from node to node
};

}  // namespace talkwright
