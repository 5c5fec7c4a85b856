// WOrbNodeTreeView: the tree view of a bone hierarchy's nodes ("WOrbNodeTreeView",
// system class "SysTreeView32").
//
// A WTreeView that can add an item whole - text, picture and user data - without
// sorting: WTreeView sorts the siblings by text every time an item's text is set,
// while the bones must keep the order in which the hierarchy lists them.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/TreeView.h"

namespace TRV {

class WOrbNodeTreeView : public WTreeView {
  TRV_DECLARE_CLASS(WOrbNodeTreeView, WClass)

 public:
  // Appends an item as the last child of `parent` (null: a top-level item) with
  // `text` (null reads as "", cut to kMaxItemText characters), `image` as its normal
  // and selected picture and `userData` as its user value; the siblings keep the
  // order in which they were added. The new item, null without a window or when the
  // tree refuses it (an unknown parent).
  void* NodeTreeAddItem(void* parent, const char* text, uint32_t image, void* userData);
};

}  // namespace TRV
