// The parse driver: shift when the state can shift the token, else reduce by the
// state's last complete item; the tree is built from the finished parse.
#include <cstdio>
#include <cstring>

#include "LibMemory.h"
#include "PrsNode.h"
#include "PrsParser.h"

namespace PLUME {

namespace {

int32_t PlusOne(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u); }

// Work node of one parse; all of them go when the parse ends.
struct SPrsParseNode {
  SPrsParseNode* previous;  // the node made before this one, for undoing
  SPrsParseNode* parent;
  SPrsParseNode* firstChild;
  SPrsParseNode* nextSibling;
  SLexToken token;             // leaves
  SPrsRule* rule;              // the terminal of a leaf, the owning rule of an inner node
  SPrsProduction* production;  // inner nodes
  CPrsNode* result;            // while the tree is built
  uint8_t expanded;
};

struct SPrsStackEntry {
  int32_t state;
  SPrsParseNode* node;  // with snapshots: the work node, from which the tree is built at the end
  CPrsNode* result;     // without: the entry's tree, built as the parse goes
};

// The tree of production `p` from its items' trees: each goes to its child
// position or is dropped (it stays in the arena until the tree goes; nothing can
// have user data yet).
CPrsNode* Combine(CPrsTreeArena* arena, const SPrsProduction* p, CPrsNode* const* children, int32_t count) {
  CPrsNode* slots[kPrsChildPositionLimit + 1];
  const int32_t highest = p->highestPosition;
  for (int32_t k = 1; k <= highest; ++k) slots[k] = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    CPrsNode* result = children[i];
    if (!result) continue;
    const int32_t position = i < p->itemCount ? p->childPositions[i] : 0;
    if (position == 0) continue;
    slots[position] = result;  // a later child takes the place of an earlier one
  }
  if (p->value == 0) return highest >= 1 ? slots[1] : nullptr;
  int32_t last = highest;
  while (last > 0 && !slots[last]) --last;
  CPrsNode* made = CPrsNode::Create(arena, p->value, static_cast<unsigned>(last), nullptr);
  for (int32_t k = 1; k <= last; ++k)
    if (slots[k]) made->Adopt(static_cast<unsigned>(k - 1), slots[k]);
  return made;
}

CPrsNode* LeafResult(CPrsTreeArena* arena, const SPrsRule* terminal, const SLexToken& token) {
  return terminal->value != 0 && token.tag != 0 ? CPrsNode::Create(arena, terminal->value, 0, &token) : nullptr;
}

// An alternative the parser did not take, to go back to on a dead end.
struct SPrsSnapshot {
  SPrsSnapshot* older;
  SPrsStackEntry* stack;
  int32_t top;
  const char* text;
  int32_t line;
  int32_t column;
  int32_t tokenCount;
  SPrsProduction* pending;  // the reduction to perform when resumed
  int32_t takenAt;          // token count when taken
  int32_t unitReductions;   // of the path up to the snapshot
  SPrsParseNode* lastMade;
};

class CPrsParseRun {
 public:
  CPrsParseRun(CPrsParser& parser, SPrsRule* start, int tabWidth)
      : mParser(parser),
        mStart(start),
        mLexer(parser.TerminalLexer()),
        mTabWidth(tabWidth),
        mEager(parser.Lookback() == 0) {}
  CPrsParseRun(const CPrsParseRun&) = delete;
  CPrsParseRun& operator=(const CPrsParseRun&) = delete;

  ~CPrsParseRun() {
    if (mArena) mArena->Destroy();
    while (mSnapshots) DropNewestSnapshot();
    while (mChunks) {
      SChunk* next = mChunks->next;
      LIB_Free(mChunks);
      mChunks = next;
    }
  }

  IPrsNode* Run(const char* text);

 private:
  struct SChunk {
    SChunk* next;
    int32_t used;
    SPrsParseNode nodes[256];
  };

  SPrsParseNode* NewNode() {
    if (!mChunks || mChunks->used == 256) {
      SChunk* chunk = static_cast<SChunk*>(LibAllocOrFatal(sizeof(SChunk)));
      chunk->next = mChunks;
      chunk->used = 0;
      mChunks = chunk;
    }
    SPrsParseNode* node = &mChunks->nodes[mChunks->used++];
    *node = SPrsParseNode{};
    node->previous = mLastMade;
    mLastMade = node;
    return node;
  }

  void Snapshot(SPrsProduction* pending) {
    CLibBlock<SPrsSnapshot> snap(LibAllocZeroArray<SPrsSnapshot>(1));
    snap.Get()->stack = LibAllocArray<SPrsStackEntry>(size_t(mTop) + 1);
    memcpy(snap.Get()->stack, mStack, sizeof(SPrsStackEntry) * (size_t(mTop) + 1));
    SPrsSnapshot* s = snap.Detach();
    s->top = mTop;
    s->text = mText;
    s->line = mLine;
    s->column = mColumn;
    s->tokenCount = mTokenCount;
    s->pending = pending;
    s->takenAt = mTokenCount;
    s->unitReductions = mUnitReductions;
    s->lastMade = mLastMade;
    s->older = mSnapshots;
    mSnapshots = s;
  }

  void DropNewestSnapshot() {
    SPrsSnapshot* s = mSnapshots;
    mSnapshots = s->older;
    LIB_Free(s->stack);
    LIB_Free(s);
  }

  // Snapshots taken more than `lookback` tokens ago go, with every older one.
  void DropOldSnapshots() {
    const int lookback = mParser.Lookback();
    if (lookback < 0) return;
    SPrsSnapshot** link = &mSnapshots;
    while (*link && (*link)->takenAt >= mTokenCount - lookback) link = &(*link)->older;
    while (*link) {
      SPrsSnapshot* s = *link;
      *link = s->older;
      LIB_Free(s->stack);
      LIB_Free(s);
    }
  }

  void TakeSnapshots(int state, bool canShift) {
    const CPrsParseState& s = mParser.State(state);
    if (!s.reduction) return;
    int complete = 0;
    for (CPrsParseStateProd* item = s.items; item; item = item->next)
      if (item->dot == item->production->itemCount) ++complete;
    if (complete > 1)
      for (CPrsParseStateProd* item = s.items; item; item = item->next)
        if (item->dot == item->production->itemCount && item != s.reduction) Snapshot(item->production);
    if (canShift) Snapshot(s.reduction->production);
  }

  // False when the parse has tried too many alternatives already.
  bool Resume() {
    if (++mResumes > kPrsResumeLimit) return false;
    SPrsSnapshot* s = mSnapshots;
    for (SPrsParseNode* node = mLastMade; node != s->lastMade; node = node->previous) {
      if (SPrsParseNode* parent = node->parent) {
        SPrsParseNode** link = &parent->firstChild;
        while (*link && *link != node) link = &(*link)->nextSibling;
        if (!*link) LIB_Fatal("DestroyParseNode: Badly formed node tree\n");
        *link = node->nextSibling;
      }
      for (SPrsParseNode* child = node->firstChild; child; child = child->nextSibling) child->parent = nullptr;
      node->parent = nullptr;
    }
    mLastMade = s->lastMade;
    // The undone nodes are the newest ones: their room is taken back, so that
    // memory follows the path being tried rather than all paths tried.
    while (mChunks) {
      if (mChunks->used > 0 && &mChunks->nodes[mChunks->used - 1] == mLastMade) break;
      if (mChunks->used == 0) {
        SChunk* next = mChunks->next;
        LIB_Free(mChunks);
        mChunks = next;
        continue;
      }
      --mChunks->used;
    }
    memcpy(mStack, s->stack, sizeof(SPrsStackEntry) * (size_t(s->top) + 1));
    mTop = s->top;
    mText = s->text;
    mLine = s->line;
    mColumn = s->column;
    mTokenCount = s->tokenCount;
    mPending = s->pending;
    mUnitReductions = s->unitReductions;
    DropNewestSnapshot();
    return true;
  }

  CPrsNode* BuildTree(SPrsParseNode* root);

  IPrsNode* TooManyAlternatives(const SLexToken& token) {
    char reason[64];
    snprintf(reason, sizeof(reason), "too many alternatives tried (%d)", kPrsResumeLimit);
    mParser.SetSyntaxError(token, -1, reason);
    return nullptr;
  }

  CPrsTreeArena* Arena() {
    if (!mArena) mArena = CPrsTreeArena::Create();
    return mArena;
  }

  // The tree is the caller's from now on, with its arena.
  IPrsNode* HandOver(CPrsNode* root) {
    if (root) {
      mArena->root = root;
      mArena = nullptr;
    }
    return root;
  }

  CPrsParser& mParser;
  SPrsRule* mStart;
  CLexLexer* mLexer;
  int mTabWidth;
  // Without lookback nothing is ever undone, so trees are built at each reduction
  // and no work nodes are needed.
  const bool mEager;

  SPrsStackEntry mStack[kPrsStackLimit];
  int32_t mTop = 0;
  const char* mText = nullptr;  // the parse position
  int32_t mLine = 0;
  int32_t mColumn = 0;
  int32_t mTokenCount = 0;
  SPrsProduction* mPending = nullptr;
  // Reductions by one-item productions since the stack last changed height, on
  // the path being followed.
  int32_t mUnitReductions = 0;
  int32_t mResumes = 0;

  CPrsTreeArena* mArena = nullptr;  // the tree being built
  SChunk* mChunks = nullptr;
  SPrsParseNode* mLastMade = nullptr;
  SPrsSnapshot* mSnapshots = nullptr;
};

IPrsNode* CPrsParseRun::Run(const char* text) {
  mStack[0] = SPrsStackEntry{0, nullptr, nullptr};
  mText = text;

  const bool lookback = mParser.Lookback() != 0;
  SLexToken token = {};
  SPrsRule* terminal = nullptr;
  const char* afterText = nullptr;
  int afterLine = 0, afterColumn = 0;
  bool tokenValid = false;  // `token` is what reading at the parse position gives

  for (;;) {
    if (lookback) DropOldSnapshots();

    if (!tokenValid) {
      mLexer->SetInput(mText, mLine, mColumn, mTabWidth);
      const uint32_t intercepts = mLexer->InterceptCalls();
      int tag;
      try {
        tag = mLexer->NextToken(&token, true);
      } catch (XLibException& error) {
        mParser.SetError(error.GetText(), PlusOne(token.line), PlusOne(token.column));
        return nullptr;
      }
      afterText = mLexer->GetPosition(&afterLine, &afterColumn);
      if (tag == 0) {
        // End of input, or a byte no token reads: placed where the scan stopped.
        token = SLexToken{kPrsEoiTag, "(eoi)", 5, afterLine, afterColumn};
      }
      terminal = mParser.RuleForTag(token.tag);
      if (!terminal) LIB_Fatal("CPrsParser::Parse: No rule matching terminal tag %d", token.tag);
      // Without an intercept, reading the same position again gives the same token.
      tokenValid = mLexer->InterceptCalls() == intercepts;
    }

    const int state = mStack[mTop].state;
    SPrsProduction* reduceBy;
    if (mPending) {
      reduceBy = mPending;
      mPending = nullptr;
    } else {
      const uint16_t shiftTo = mParser.Goto(state, terminal);
      if (lookback) TakeSnapshots(state, shiftTo != kPrsNoGoto);
      if (shiftTo != kPrsNoGoto) {
        if (mTop + 1 >= kPrsStackLimit) {
          char text[kPrsErrorSize];
          snprintf(text, sizeof(text), "Found \"%.*s\", input nested too deeply (parse stack of %d entries)",
                   token.length, token.text, kPrsStackLimit);
          mParser.SetError(text, PlusOne(token.line), PlusOne(token.column));
          return nullptr;
        }
        mText = afterText;
        mLine = afterLine;
        mColumn = afterColumn;
        ++mTokenCount;
        if (mEager) {
          mStack[++mTop] = SPrsStackEntry{shiftTo, nullptr, LeafResult(Arena(), terminal, token)};
        } else {
          SPrsParseNode* leaf = NewNode();
          leaf->token = token;
          leaf->rule = terminal;
          mStack[++mTop] = SPrsStackEntry{shiftTo, leaf, nullptr};
        }
        tokenValid = false;
        mUnitReductions = 0;
        continue;
      }
      const CPrsParseStateProd* reduction = mParser.State(state).reduction;
      if (!reduction) {
        if (mSnapshots) {
          if (!Resume()) return TooManyAlternatives(token);
          tokenValid = false;
          continue;
        }
        mParser.SetSyntaxError(token, state, nullptr);
        return nullptr;
      }
      reduceBy = reduction->production;
    }

    const int32_t count = reduceBy->itemCount;
    if (count > mTop) {
      // A state can be shared between paths of different length; never pop past the bottom.
      mParser.SetSyntaxError(token, state, nullptr);
      return nullptr;
    }
    const int32_t below = mTop - count;
    const int under = mStack[below].state;
    if (reduceBy->rule == mStart) {
      return HandOver(mEager ? mStack[1].result : BuildTree(mStack[1].node));
    }
    const uint16_t target = mParser.Goto(under, reduceBy->rule);
    if (target == kPrsNoGoto) {
      mParser.SetSyntaxError(token, under, nullptr);
      return nullptr;
    }
    if (count == 1) {
      // Only one-item productions keep the height; more of them in a row on one
      // path than there are states means the grammar derives a rule from itself
      // forever. That path is a dead end.
      if (++mUnitReductions > mParser.StateCount()) {
        if (mSnapshots) {
          if (!Resume()) return TooManyAlternatives(token);
          tokenValid = false;
          continue;
        }
        mParser.SetSyntaxError(token, -1, "grammar loops without reading input");
        return nullptr;
      }
    } else {
      mUnitReductions = 0;
    }
    if (mEager) {
      CPrsNode* children[kPrsProductionItemLimit];
      for (int32_t i = 0; i < count; ++i) {
        children[i] = mStack[below + 1 + i].result;
        mStack[below + 1 + i].result = nullptr;
      }
      mTop = below + 1;
      mStack[mTop] = SPrsStackEntry{target, nullptr, Combine(Arena(), reduceBy, children, count)};
      continue;
    }
    SPrsParseNode* node = NewNode();
    node->rule = reduceBy->rule;
    node->production = reduceBy;
    SPrsParseNode** link = &node->firstChild;
    for (int32_t i = below + 1; i <= mTop; ++i) {
      SPrsParseNode* child = mStack[i].node;
      child->parent = node;
      *link = child;
      link = &child->nextSibling;
    }
    *link = nullptr;
    mTop = below + 1;
    mStack[mTop] = SPrsStackEntry{target, node, nullptr};
  }
}

// Children before parents, without recursion (left-recursive lists nest as deep
// as they are long).
CPrsNode* CPrsParseRun::BuildTree(SPrsParseNode* root) {
  CLibArray<SPrsParseNode*> work;
  CPrsNode* children[kPrsProductionItemLimit];
  work.Add(root);
  while (work.Count() > 0) {
    SPrsParseNode* node = work.Last();
    if (!node->expanded) {
      node->expanded = 1;
      for (SPrsParseNode* child = node->firstChild; child; child = child->nextSibling) work.Add(child);
      continue;
    }
    work.Pop();
    if (!node->production) {
      node->result = LeafResult(Arena(), node->rule, node->token);
      continue;
    }
    int32_t count = 0;
    for (SPrsParseNode* child = node->firstChild; child && count < kPrsProductionItemLimit; child = child->nextSibling) {
      children[count++] = child->result;
      child->result = nullptr;
    }
    node->result = Combine(Arena(), node->production, children, count);
  }
  CPrsNode* result = root->result;
  root->result = nullptr;
  return result;
}

}  // namespace

void CPrsParser::SetSyntaxError(const SLexToken& token, int state, const char* reason) {
  size_t used = 0;
  auto append = [&](int written) {
    if (written > 0) used += static_cast<size_t>(written);
    if (used > sizeof(mErrorText) - 1) used = sizeof(mErrorText) - 1;
  };
  append(snprintf(mErrorText, sizeof(mErrorText), "Found \"%.*s\"", token.length, token.text));
  if (reason) append(snprintf(mErrorText + used, sizeof(mErrorText) - used, ", %s", reason));
  if (state >= 0) {
    bool first = true;
    for (int r = 0; r < mRuleCount; ++r) {
      const SPrsRule* rule = mRules[r];
      if (!rule->display || Goto(state, rule) == kPrsNoGoto) continue;
      append(snprintf(mErrorText + used, sizeof(mErrorText) - used, first ? ", expecting %s" : ", %s", rule->display));
      first = false;
    }
  }
  mErrorLine = PlusOne(token.line);
  mErrorColumn = PlusOne(token.column);
}

IPrsNode* CPrsParser::Parse(const char* text, int tabWidth) {
  if (!FindRule("!start")) LIB_Fatal("CPrsParser::Parse: No start rule");
  if (!mGenerated) GenerateStates();
  CPrsParseRun run(*this, FindRule("!start"), tabWidth);
  return run.Run(text);
}

}  // namespace PLUME
