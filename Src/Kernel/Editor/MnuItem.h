// The editor's menu trees, read from the menu file "<application>.mnu".
//
// A file declares categories; a category holds named menus; a menu holds items
// (display text and command lines), submenus, separators (items without text),
// copies of earlier menus ("inherit") and "auto" submenus that collect the
// self-registering entries of a category (Editor/MnuAutoItem.h) the first time
// they are queried. Loaded tree:
//
//   root      name = the file's path
//   category  name = its identifier
//   menu      name = its identifier
//   item      text = its string, one command line per "command"
//   submenu   text = its string, children = its items
//   auto      text = its string; until collected one command line (the category)
//             and flag bit 0; afterwards one item per entry
//   separator nothing
//
// Application thread only: the menu-file parser is shared by every load.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/DatTree.h"
#include "Core/Exception.h"
#include "PlumeLib.h"

namespace PLUME {
class ILexLexer;
class IPrsNode;
struct SLexToken;
}  // namespace PLUME

namespace TRV {

// A node of a menu tree. Nodes are destroyed with MnuDestroy, never with delete.
class IMnuItem : public TDatTreeItem<IMnuItem> {
 public:
  // Destroys the node with all its descendants and frees it.
  virtual void MnuDestroy() = 0;
  // The name; null when empty.
  virtual const char* MnuGetName() = 0;
  // The display text; null when empty.
  virtual const char* MnuGetText() = 0;
  // Command lines: count and line `index` (null out of range).
  virtual uint32_t MnuGetCommandCount() = 0;
  virtual const char* MnuGetCommand(uint32_t index) = 0;
  // The first child whose name equals `name` without regard to case; children
  // without a name never match; null for a null name or no match.
  virtual IMnuItem* MnuGetChildNamed(const char* name) = 0;

 protected:
  IMnuItem() = default;
  virtual ~IMnuItem() = default;
};

// The menu-file parse error: a kernel exception the parser library also treats as
// its own, so that a parse it interrupts fails with its message as the error text.
class XMnuParseError : public XException, public PLUME::XLibException {
 public:
  explicit XMnuParseError(const char* format, ...) TRV_PRINTF(2, 3);
  const char* GetText() const override { return GetMessage(); }
};

class CMnuItem : public IMnuItem {
 public:
  // Flag bit 0: an "auto" submenu whose entries are not collected yet.
  static constexpr uint32_t kAutoPending = 1;
  // Most nodes one load may build; "inherit" copies menus, so a small file could
  // otherwise ask for an unbounded tree.
  static constexpr uint32_t kLoadNodeLimit = 100000;
  // Largest menu file read: a menu file is a few kilobytes of text, and a larger one
  // (a sparse file can claim gigabytes) is refused before anything is read.
  static constexpr uint32_t kLoadFileLimit = 16u << 20;

  CMnuItem() = default;
  // Copies the name, text, command lines and flags; the copy is unlinked and has no
  // children.
  CMnuItem(const CMnuItem& other);
  CMnuItem& operator=(const CMnuItem& other);

  void MnuDestroy() override;
  const char* MnuGetName() override { return mName.GetLength() ? *mName : nullptr; }
  const char* MnuGetText() override { return mText.GetLength() ? *mText : nullptr; }
  uint32_t MnuGetCommandCount() override;
  const char* MnuGetCommand(uint32_t index) override;
  IMnuItem* MnuGetChildNamed(const char* name) override;

  // Reads and parses the menu file at `path` into this node (children appended,
  // name set to the path). False, without a message, when the file cannot be read
  // (a missing file, a folder, a device); false with a warning naming the file and
  // its size for a file over kLoadFileLimit bytes; false with the warning "%s(%d) :
  // syntax error(%d) : %s" for a text the grammar rejects, and for a NUL or 0xFF
  // byte anywhere in the file (the lexer would end the text there).
  bool LoadFile(const char* path);
  // The same on a text in memory; `path` names it.
  bool LoadText(const char* path, const char* text);

  // Turns a pending auto submenu into one item per registered entry of its category,
  // sorted by text without regard to case; runs once per node.
  void BuildAuto();

  // The lexer's intercept of the block-comment opener: reads to "*/"; throws
  // XMnuParseError when the text ends first.
  static void StaticBlockCommentIntercept(PLUME::ILexLexer* lexer, PLUME::SLexToken* token);

  // The command lines as they stand, without collecting auto entries first.
  const TDatArray<CDatString>& MnuGetCommandLines() const { return mCommands; }
  // Field access for the builders.
  void MnuSetName(const char* name) { mName = name; }
  void MnuSetText(const char* text) { mText = text; }
  void MnuAddCommand(const char* command) { mCommands.AddItem(CDatString(command)); }
  uint32_t MnuGetFlags() const { return mFlags; }
  void MnuSetFlags(uint32_t flags) { mFlags = flags; }

 protected:
  ~CMnuItem() override = default;

 private:
  class CBuilder;

  CDatString mName;
  CDatString mText;
  TDatArray<CDatString> mCommands;
  uint32_t mFlags = 0;
};

// A new root filled from the menu file at `path`; null for a null path or when the
// load fails. The caller ends it with MnuDestroy.
IMnuItem* MNU_LoadMenu(const char* path);

// The diagnostic name of a menu-file node type: "list", "category", "menu", "item",
// "inherit", "command", "identifier", "string"; "UNKNOWN" for anything else.
const char* MNU_GetNodeTypeName(int32_t type);

}  // namespace TRV
