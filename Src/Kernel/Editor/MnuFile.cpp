// Reading the menu file: its grammar, the one parser built from it, and the
// building of a menu tree from a parse tree.
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Command.h"
#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Core/ScrPlume.h"
#include "Editor/MnuItem.h"
#include "Plume.h"

namespace TRV {

namespace {

enum EMnuNode : int32_t {
  MNU_NODE_LIST = 1,
  MNU_NODE_CATEGORY = 2,
  MNU_NODE_MENU = 3,
  MNU_NODE_ITEM = 4,
  MNU_NODE_INHERIT = 5,
  MNU_NODE_COMMAND = 6,
  MNU_NODE_IDENTIFIER = 7,
  MNU_NODE_STRING = 8,
};

enum EMnuTag : int {
  MNU_TAG_SKIP = 0,
  MNU_TAG_BLOCK_COMMENT = 1,
  MNU_TAG_IDENTIFIER = 2,
  MNU_TAG_STRING = 3,
};

struct SMnuProduction {
  const char* rule;
  const char* production;
  int type;
};

// The grammar in registration order.
const SMnuProduction kGrammar[] = {
    {"start", "category_list", 0},
    {"category_list", "category", 0},
    {"category_list", "category_list:1 category:2", MNU_NODE_LIST},
    {"category", "\"category\" IDENTIFIER:1 '{' menu_list:2 '}'", MNU_NODE_CATEGORY},
    {"menu_list", "menu", 0},
    {"menu_list", "menu_list:1 menu:2", MNU_NODE_LIST},
    {"menu", "\"menu\" IDENTIFIER:1 '{' item_list:2 '}'", MNU_NODE_MENU},
    {"item_list", "item", 0},
    {"item_list", "item_list:1 item:2", MNU_NODE_LIST},
    {"item", "\"item\" STRING:1 '{' action_list:2 '}'", MNU_NODE_ITEM},
    {"item", "\"item\" STRING:1 ';'", MNU_NODE_ITEM},
    {"item", "\"submenu\" STRING:1 '{' item_list:3 '}'", MNU_NODE_ITEM},
    {"item", "\"submenu\" STRING:1 ';'", MNU_NODE_ITEM},
    {"item", "\"submenu\" STRING:1 \"auto\" STRING:4 ';'", MNU_NODE_ITEM},
    {"item", "\"separator\" ';'", MNU_NODE_ITEM},
    {"item", "\"inherit\" IDENTIFIER:1 ';'", MNU_NODE_INHERIT},
    {"action_list", "action", 0},
    {"action_list", "action_list:1 action:2", MNU_NODE_LIST},
    {"action", "\"command\" STRING:1 ';'", MNU_NODE_COMMAND},
};

PLUME::IPrsParser* BuildParser() {
  CScrPlumeClientScope client;
  PLUME::IPrsParser* parser = PLUME::PRS_CreateParser(0);
  PLUME::ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->SetCaseSensitive(true);
  SCR_PlumeRegisterCommonTokens(lexer, MNU_TAG_BLOCK_COMMENT, &CMnuItem::StaticBlockCommentIntercept,
                                MNU_TAG_IDENTIFIER, MNU_TAG_STRING);
  parser->RegisterTerminal("IDENTIFIER", MNU_TAG_IDENTIFIER, MNU_NODE_IDENTIFIER);
  parser->RegisterTerminal("STRING", MNU_TAG_STRING, MNU_NODE_STRING);
  for (const SMnuProduction& production : kGrammar)
    parser->RegisterNonTerminal(production.rule, production.production, production.type);
  parser->SetRuleDisplayText("IDENTIFIER", "identifier");
  parser->SetRuleDisplayText("STRING", "string");
  parser->GenerateStates();
  return parser;
}

// Built by the first load and kept for the life of the process.
PLUME::IPrsParser* MenuParser() {
  static PLUME::IPrsParser* parser = BuildParser();
  return parser;
}

// The text of a leaf: an identifier as written, a string without its quotes.
CDatString LeafText(PLUME::IPrsNode* node) {
  CDatString text;
  const PLUME::SLexToken* token = node ? node->GetToken() : nullptr;
  if (!token) return text;
  const char* start = token->text;
  int32_t length = token->length;
  if (node->GetType() == MNU_NODE_STRING && length >= 2) {
    ++start;
    length -= 2;
  }
  std::vector<char> copy(start, start + length);
  copy.push_back(0);
  text = copy.data();
  return text;
}

// Appends the elements of a left-recursive list to `out` in file order, with a
// loop: a list is a chain of List nodes as deep as it is long.
void FlattenList(PLUME::IPrsNode* node, std::vector<PLUME::IPrsNode*>& out) {
  std::vector<PLUME::IPrsNode*> pending{node};
  while (!pending.empty()) {
    PLUME::IPrsNode* next = pending.back();
    pending.pop_back();
    if (!next) continue;
    if (next->GetType() != MNU_NODE_LIST) {
      out.push_back(next);
      continue;
    }
    pending.push_back(next->GetChild(1));
    pending.push_back(next->GetChild(0));
  }
}

}  // namespace

// Builds menu nodes from a parse tree and counts them against the load's limit.
class CMnuItem::CBuilder {
 public:
  // False when the tree would pass kLoadNodeLimit nodes, or (with Refusal() set)
  // holds a command line that could not run whole; what was built stays.
  bool Build(CMnuItem* context, PLUME::IPrsNode* tree) {
    std::vector<PLUME::IPrsNode*> elements;
    FlattenList(tree, elements);
    if (!Unique(context, elements)) return false;
    for (PLUME::IPrsNode* node : elements) {
      switch (node->GetType()) {
        case MNU_NODE_CATEGORY:
        case MNU_NODE_MENU: {
          CMnuItem* made = NewChild(context);
          if (!made) return false;
          made->mName = LeafText(node->GetChild(0));
          if (!Build(made, node->GetChild(1))) return false;
          break;
        }
        case MNU_NODE_ITEM: {
          CMnuItem* made = NewChild(context);
          if (!made) return false;
          if (PLUME::IPrsNode* text = node->GetChild(0)) made->mText = LeafText(text);
          if (PLUME::IPrsNode* category = node->GetChild(3)) {
            made->mCommands.AddItem(LeafText(category));
            made->mFlags |= kAutoPending;
          }
          if (!Build(made, node->GetChild(1)) || !Build(made, node->GetChild(2))) return false;
          break;
        }
        case MNU_NODE_COMMAND: {
          CDatString line = LeafText(node->GetChild(0));
          // Refused while loading, by its line: cut, it would run another command.
          if (const char* refusal = REF_CommandLineRefusal(*line)) {
            const PLUME::SLexToken* token = node->GetChild(0) ? node->GetChild(0)->GetToken() : nullptr;
            mRefusal.Setf("(%d) : %s: \"%s\"", token ? int(token->line) + 1 : 0, refusal, *line);
            return false;
          }
          context->mCommands.AddItem(line);
          break;
        }
        case MNU_NODE_INHERIT:
          if (!Inherit(context, LeafText(node->GetChild(0)))) return false;
          break;
        default:
          break;
      }
    }
    return true;
  }

 private:
  CMnuItem* NewChild(CMnuItem* parent) {
    if (++mMade > kLoadNodeLimit) return nullptr;
    CMnuItem* made = new CMnuItem();
    made->TreeSetParent(parent);
    return made;
  }

  // Copies the children of the nearest node named `name`: among the children of the
  // context's parent, then of its parent, and so on up to the root. The context
  // and its ancestors never count as a match, so a menu cannot copy itself into
  // itself.
  bool Inherit(CMnuItem* context, const CDatString& name) {
    for (IMnuItem* scope = context->TreeGetParent(); scope; scope = scope->TreeGetParent()) {
      for (TDatTreeIter<IMnuItem> child(scope); child; ++child) {
        const char* childName = child->MnuGetName();
        if (!childName || strcasecmp(childName, *name) != 0 || Encloses(*child, context)) continue;
        return CopyChildren(static_cast<CMnuItem*>(*child), context);
      }
    }
    return true;
  }

  static bool Encloses(IMnuItem* node, IMnuItem* context) {
    for (IMnuItem* up = context; up; up = up->TreeGetParent())
      if (up == node) return true;
    return false;
  }

  bool CopyChildren(CMnuItem* source, CMnuItem* target) {
    // From a snapshot of the children, so that nothing added meanwhile is copied.
    std::vector<CMnuItem*> children;
    for (TDatTreeIter<IMnuItem> child(source); child; ++child) children.push_back(static_cast<CMnuItem*>(*child));
    for (CMnuItem* child : children) {
      if (++mMade > kLoadNodeLimit) return false;
      CMnuItem* copy = new CMnuItem(*child);
      copy->TreeSetParent(target);
      if (!CopyChildren(child, copy)) return false;
    }
    return true;
  }

  // Two categories, two menus of one category, or two items of one menu of one name
  // (letter case ignored): the first would hide the second from every look-up by
  // name, so the file is refused, naming both lines.
  bool Unique(CMnuItem* context, const std::vector<PLUME::IPrsNode*>& elements) {
    std::unordered_map<std::string, int32_t> seen;  // folded name to its line
    for (PLUME::IPrsNode* node : elements) {
      const int32_t type = node->GetType();
      if (type != MNU_NODE_CATEGORY && type != MNU_NODE_MENU && type != MNU_NODE_ITEM) continue;
      PLUME::IPrsNode* nameNode = node->GetChild(0);
      const PLUME::SLexToken* token = nameNode ? nameNode->GetToken() : nullptr;
      if (!token) continue;  // a separator
      const CDatString name = LeafText(nameNode);
      std::string folded(*name);
      for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      const int32_t line = int32_t(token->line) + 1;
      const auto [first, added] = seen.emplace(folded, line);
      if (added) continue;
      const char* kinds = type == MNU_NODE_CATEGORY ? "categories" : type == MNU_NODE_MENU ? "menus" : "items";
      const char* owner = context->MnuGetName() ? context->MnuGetName() : context->MnuGetText();
      if (type == MNU_NODE_CATEGORY || !owner || !*owner)
        mRefusal.Setf("(%d) : Two %s are named \"%s\", on line %d and on line %d", int(line), kinds, *name,
                      int(first->second), int(line));
      else
        mRefusal.Setf("(%d) : Two %s of \"%s\" are named \"%s\", on line %d and on line %d", int(line), kinds,
                      owner, *name, int(first->second), int(line));
      return false;
    }
    return true;
  }

  uint32_t mMade = 0;

 public:
  // Where and why a command line was refused ("(line) : reason: "text""); empty
  // when none was.
  const CDatString& Refusal() const { return mRefusal; }

 private:
  CDatString mRefusal;
};

void CMnuItem::StaticBlockCommentIntercept(PLUME::ILexLexer* lexer, PLUME::SLexToken* token) {
  if (!SCR_PlumeSkipBlockComment(lexer, token))
    throw XMnuParseError("Found block comment without terminating \"*/\"");
}

bool CMnuItem::LoadFile(const char* path) {
  if (!path) return false;
  // Only a regular file is read: a FIFO or device would block or never end.
  char native[DISK_NATIVE_PATH_SIZE];
  struct stat st;
  if (!DISK_ResolvePath(path, native) || stat(native, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto tooLarge = [path](uint64_t size) {
    LOG_Warnf("%s : the menu file holds %llu bytes, more than the %u a menu file may; it is not read", path,
              static_cast<unsigned long long>(size), unsigned(kLoadFileLimit));
    return false;
  };
  if (uint64_t(st.st_size) > kLoadFileLimit) return tooLarge(uint64_t(st.st_size));
  IFileRead* file = DISK_OpenFileRead(path);
  if (!file) return false;
  // Read in pieces, so that memory follows what was actually read.
  const uint32_t size = file->FileSize();
  if (size != UINT32_MAX && size > kLoadFileLimit) {  // the file grew since it was looked at
    file->FileClose();
    return tooLarge(size);
  }
  TDatArray<char> text;
  constexpr uint32_t kPiece = 64 * 1024;
  bool read = size != UINT32_MAX;
  for (uint32_t done = 0; read && done < size;) {
    const uint32_t piece = size - done < kPiece ? size - done : kPiece;
    const uint32_t at = text.Add(piece);
    read = file->FileRead(&text[at], piece);
    done += piece;
  }
  file->FileClose();
  if (!read) return false;
  int line = 0, column = 0;
  if (const char* stray = SCR_FindStrayByte(text.GetData(), text.GetCount(), "menu file", line, column)) {
    LOG_Warnf("%s(%d) : syntax error(%d) : %s", path, line, column, stray);
    return false;
  }
  text.AddItem(0);
  return LoadText(path, text.GetData());
}

bool CMnuItem::LoadText(const char* path, const char* text) {
  if (!path) path = "";
  int line = 0;
  int column = 0;
  const char* error = "";
  if (const char* stray = SCR_FindStrayByte(text, text ? uint32_t(std::strlen(text)) : 0, "menu file", line, column)) {
    LOG_Warnf("%s(%d) : syntax error(%d) : %s", path, line, column, stray);
    return false;
  }
  PLUME::IPrsNode* root = SCR_PlumeParse(MenuParser(), text, 4, &line, &column, &error);
  if (!root) {
    LOG_Warnf("%s(%d) : syntax error(%d) : %s", path, line, column, error);
    return false;
  }
  IMnuItem* lastBefore = TreeGetLastChild();
  CBuilder builder;
  const bool built = builder.Build(this, root);
  root->Release();
  if (!built) {
    // Take back everything this load appended.
    while (IMnuItem* last = TreeGetLastChild()) {
      if (last == lastBefore) break;
      last->MnuDestroy();
    }
    if (builder.Refusal().GetLength())
      LOG_Warnf("%s%s", path, *builder.Refusal());
    else
      LOG_Warnf("%s : the menus make more than %u entries", path, unsigned(kLoadNodeLimit));
    return false;
  }
  mName = path;
  return true;
}

IMnuItem* MNU_LoadMenu(const char* path) {
  if (!path) return nullptr;
  CMnuItem* root = new CMnuItem();
  if (!root->LoadFile(path)) {
    root->MnuDestroy();
    return nullptr;
  }
  return root;
}

}  // namespace TRV
