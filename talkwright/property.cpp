#include "property.h"

#include <climits>

CString CProperty::GetText() const {
  if (m_name.IsEmpty()) return m_value;
  return m_name + "=" + m_value;
}

void PropertyMatcher::Build(const std::vector<std::string>& names) {
  m_names = names;
  m_byFirstByte.assign(256, {});
  for (size_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i].empty()) continue;
    m_byFirstByte[static_cast<unsigned char>(m_names[i][0])].push_back(static_cast<int32_t>(i));
  }
}

PropertyMatcher::Match PropertyMatcher::Find(std::string_view line) const {
  Match match;
  size_t lastEquals = line.rfind('=');
  if (lastEquals == std::string_view::npos || m_byFirstByte.empty()) return match;
  int32_t best = INT32_MAX;
  size_t bestAt = 0;
  // A name must end at or before the last '=' to have one after it.
  for (size_t p = 0; p < lastEquals; ++p) {
    if (p > 0 && !IsLineBlank(line[p - 1])) continue;
    for (int32_t d : m_byFirstByte[static_cast<unsigned char>(line[p])]) {
      if (d >= best) break;  // lists are in definition order
      const std::string& name = m_names[static_cast<size_t>(d)];
      if (p + name.size() > lastEquals || line.compare(p, name.size(), name) != 0) continue;
      // Only the name's first occurrence counts: an earlier one inside a word
      // makes the definition miss this line.
      if (p > 0 && line.find(name) != p) continue;
      best = d;
      bestAt = p;
      break;
    }
  }
  if (best == INT32_MAX) return match;
  match.definition = best;
  match.valueStart = line.find('=', bestAt + m_names[static_cast<size_t>(best)].size()) + 1;
  return match;
}
