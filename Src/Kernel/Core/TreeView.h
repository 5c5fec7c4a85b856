// WTreeView: wrapper of the system's tree view ("WTreeView", "SysTreeView32").
//
// Items are the tree's item handles (void*), null for none. Sends "<name>_SelChanged"
// to its dialog when the selection moves to an item. Setting an item's text sorts
// the item and its siblings by text. The other rules of Core/Controls.h apply.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"
#include "Core/Str.h"

namespace TRV {

class RWinImageList;

class WTreeView : public WControl {
  TRV_DECLARE_CLASS(WTreeView, WClass)

 public:
  // Answer of TreeGetItemImageExpanded that leaves the image as it is.
  static constexpr uint32_t kKeepImage = 0xFFFFFFFFu;
  // Longest item text TreeGetItemText returns.
  static constexpr uint32_t kMaxItemText = 255;

  // Not handled (false).
  bool ControlOnWmCommand(uint32_t code) override;
  // Expanding or collapsing: the item's image from TreeGetItemImageExpanded;
  // selection changed: the command; right click: selects the item under the mouse
  // and answers 1, so the window's own OnWmNotify does not run. Otherwise 0.
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;
  // The menu key or Shift+F10: a right click on the selected item, brought into
  // view, at its label; false when no item is selected.
  bool ControlOnKeyboardMenu() override;

  // Sets the normal (state false) or state image list; false when the image list is
  // null or has no list. The image list stays the caller's.
  bool TreeSetImageList(RWinImageList* images, bool state);
  // Appends an item with empty text, image 0 and user data null as the last child
  // of `parent` (null: a top-level item); the new item, null on error.
  void* TreeAddItem(void* parent);
  // Sets the formatted text and the bold state (bold only when `bold` is given again
  // with every new text), then sorts the children of the item's parent (or the
  // top-level items) by text, without regard to case.
  bool TreeSetItemText(void* item, bool bold, const char* format, ...) TRV_PRINTF(4, 5);
  // The item's text (at most 255 characters) in a buffer shared by all tree views,
  // valid until the next call; null on error.
  char* TreeGetItemText(void* item);
  // state true: the state image (the image index in the item's state bits); false:
  // the normal and the selected image together.
  bool TreeSetItemImage(void* item, uint32_t image, bool state);
  // state false: the normal image; state true: the state image. 0 on error.
  uint32_t TreeGetItemImage(void* item, bool state);
  bool TreeSetItemUserData(void* item, void* data);
  void* TreeGetItemUserData(void* item);
  // Selects the item (null: no item); with `ensureVisible` also scrolls and expands
  // so that it is visible.
  bool TreeSetSelectedItem(void* item, bool ensureVisible);
  void* TreeGetSelectedItem();
  // The item under the mouse cursor, null when none.
  void* TreeGetMouseItem();
  // Invalidates the item's whole line, erasing the background.
  bool TreeItemForceRedraw(void* item);
  // Deletes every item.
  bool TreeDeleteAllItems();
  // Expands the item to show its children.
  bool TreeExpandItem(void* item);
  // Deletes the item with all its children.
  bool TreeDeleteItem(void* item);
  // The item's first child (null `item`: the first top-level item), its next
  // sibling and its parent; null when there is none.
  void* TreeGetChildItem(void* item);
  void* TreeGetNextSiblingItem(void* item);
  void* TreeGetParentItem(void* item);
  // Whether the item's text is drawn in bold; whether its children are shown.
  bool TreeIsItemBold(void* item);
  bool TreeIsItemExpanded(void* item);

  // The shared state-image list, made on the first call from the library's bitmaps
  // (Core/WinBitmaps.h): state images 1 to 3 are a tick, a padlock and a padlock
  // under a face; image 0 fills state 0, which shows no image. Never destroyed;
  // null when it cannot be made.
  static RWinImageList* StaticGetCheckImageList();

 protected:
  // The image of an item being expanded (`expanding` true) or collapsed;
  // kKeepImage leaves the image alone, as this class does.
  virtual uint32_t TreeGetItemImageExpanded(void* item, bool expanding);
};

}  // namespace TRV
