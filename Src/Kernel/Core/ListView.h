// WListView: wrapper of the system's list view ("WListView", "SysListView32"), as
// a report list of rows and columns.
//
// Rows are 1-based with 0 for none; column and sub-item numbers are 0-BASED.
// Sends "<name>_ColumnClick <column>" to its dialog when a column header is
// clicked, with the 0-based column. The other rules of Core/Controls.h apply.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Dialog.h"

namespace TRV {

class RWinImageList;

class WListView : public WControl {
  TRV_DECLARE_CLASS(WListView, WClass)

 public:
  // LVN_COLUMNCLICK: sends the command. Enter (NM_RETURN) and F2 (LVN_KEYDOWN) on
  // the selected row: a double click on its key column (ListGetKeyColumn), brought
  // into view. Answers 0 for every code, so the window's OnWmNotify runs as well.
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;
  // The menu key or Shift+F10: a right click on the first selected row, brought
  // into view, in its first column; false when no row is selected.
  bool ControlOnKeyboardMenu() override;

  // Sets the list's large (small false) or small image list; false when the image
  // list is null or has no list. The image list stays the caller's.
  bool ListSetImageList(RWinImageList* images, bool small);
  uint32_t ListGetItemCount();
  // Appends a left-aligned column `width` pixels wide; returns the new column count
  // (the column's 1-based number); 0 for a null title, width 0 or on error.
  uint32_t ListAddColumn(const char* title, uint32_t width);
  // Appends a row with empty text, no image (-1) and user value 0; its index, 0 when
  // the list has no column yet or on error.
  uint32_t ListAddItem();
  bool ListDeleteItem(uint32_t index);
  bool ListDeleteAllItems();
  // Image of the row's column; -1 for none.
  bool ListSetItemImage(uint32_t index, uint32_t column, int32_t image);
  // False when column is not below the number of columns added, or for null text.
  bool ListSetItemText(uint32_t index, uint32_t column, const char* text);
  bool ListSetItemUserValue(uint32_t index, uintptr_t value);
  // The row's user value, 0 on error.
  uintptr_t ListGetItemUserValue(uint32_t index);
  // Bounding rectangle of the row's column, in the list's client coordinates.
  bool ListGetItemRect(uint32_t index, uint32_t column, RECT* rect);
  // The row under the mouse cursor, 0 when none; with a non-null `column` the
  // column under the cursor is stored there.
  uint32_t ListGetMouseItem(uint32_t* column);
  // Selects or deselects one row.
  bool ListSetSelectedMulti(uint32_t index, bool on);
  // Deselects every row, then selects this one and gives it the focus.
  bool ListSetSelected(uint32_t index);
  // Empties `selected` and fills it with the 1-BASED indices of the selected rows in
  // order; true when at least one is selected.
  bool ListGetSelectedMulti(TDatArray<uint32_t>& selected);
  // The first selected row, 0 when none.
  uint32_t ListGetSelected();

  uint32_t ListGetColumnCount() const { return mColumnCount; }

  // ListGetKeyColumn's answer for a list on which Enter and F2 do nothing.
  static constexpr uint32_t kNoKeyColumn = 0xFFFFFFFFu;
  // The column (0-based) whose cell Enter and F2 act on, as a double click on it
  // does: the one a person edits or runs a row by. kNoKeyColumn here.
  virtual uint32_t ListGetKeyColumn() { return kNoKeyColumn; }

 private:
  // Enter or F2: a double click on the key column of the selected row; false when
  // there is no such row or column.
  bool ListKeyActivate();

  uint32_t mColumnCount = 0;  // columns added so far
};

}  // namespace TRV
