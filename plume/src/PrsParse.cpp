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
  SPrsParseNode* node;
};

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
  SPrsParseNode* lastMade;
};

class CPrsParseRun {
 public:
  CPrsParseRun(CPrsParser& parser, SPrsRule* start, int tabWidth)
      : mParser(parser), mStart(start), mLexer(parser.TerminalLexer()), mTabWidth(tabWidth) {}
  CPrsParseRun(const CPrsParseRun&) = delete;
  CPrsParseRun& operator=(const CPrsParseRun&) = delete;

  ~CPrsParseRun() {
    while (mSnapshots) DropNewestSnapshot();
    while (mChunks) {
      SChunk* next = mChunks->next;
      for (int i = 0; i < mChunks->used; ++i)
        if (mChunks->nodes[i].result) mChunks->nodes[i].result->Release();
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
    memcpy(snap.Get()->stack, mStack.Get(), sizeof(SPrsStackEntry) * (size_t(mTop) + 1));
    SPrsSnapshot* s = snap.Detach();
    s->top = mTop;
    s->text = mText;
    s->line = mLine;
    s->column = mColumn;
    s->tokenCount = mTokenCount;
    s->pending = pending;
    s->takenAt = mTokenCount;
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

  void Resume() {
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
    memcpy(mStack.Get(), s->stack, sizeof(SPrsStackEntry) * (size_t(s->top) + 1));
    mTop = s->top;
    mText = s->text;
    mLine = s->line;
    mColumn = s->column;
    mTokenCount = s->tokenCount;
    mPending = s->pending;
    DropNewestSnapshot();
  }

  CPrsNode* BuildTree(SPrsParseNode* root);

  CPrsParser& mParser;
  SPrsRule* mStart;
  CLexLexer* mLexer;
  int mTabWidth;

  CLibBlock<SPrsStackEntry> mStack;
  int32_t mTop = 0;
  const char* mText = nullptr;  // the parse position
  int32_t mLine = 0;
  int32_t mColumn = 0;
  int32_t mTokenCount = 0;
  SPrsProduction* mPending = nullptr;

  SChunk* mChunks = nullptr;
  SPrsParseNode* mLastMade = nullptr;
  SPrsSnapshot* mSnapshots = nullptr;
};

IPrsNode* CPrsParseRun::Run(const char* text) {
  mStack.Reset(LibAllocArray<SPrsStackEntry>(kPrsStackLimit));
  mStack[0] = SPrsStackEntry{0, nullptr};
  mText = text;

  const bool lookback = mParser.Lookback() != 0;
  SLexToken token = {};
  SPrsRule* terminal = nullptr;
  const char* afterText = nullptr;
  int afterLine = 0, afterColumn = 0;
  bool tokenValid = false;  // `token` is what reading at the parse position gives
  int unitReductions = 0;   // reductions by one-item productions since the stack last changed height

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
        SPrsParseNode* leaf = NewNode();
        leaf->token = token;
        leaf->rule = terminal;
        mStack[++mTop] = SPrsStackEntry{shiftTo, leaf};
        tokenValid = false;
        unitReductions = 0;
        continue;
      }
      const CPrsParseStateProd* reduction = mParser.State(state).reduction;
      if (!reduction) {
        if (mSnapshots) {
          Resume();
          tokenValid = false;
          unitReductions = 0;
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
    if (reduceBy->rule == mStart) return BuildTree(mStack[1].node);
    const uint16_t target = mParser.Goto(under, reduceBy->rule);
    if (target == kPrsNoGoto) {
      mParser.SetSyntaxError(token, under, nullptr);
      return nullptr;
    }
    if (count == 1) {
      // Only one-item productions keep the height; more of them in a row than
      // there are states means the grammar derives a rule from itself forever.
      if (++unitReductions > mParser.StateCount()) {
        mParser.SetSyntaxError(token, -1, "grammar loops without reading input");
        return nullptr;
      }
    } else {
      unitReductions = 0;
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
    mStack[mTop] = SPrsStackEntry{target, node};
  }
}

// Children before parents, without recursion (left-recursive lists nest as deep
// as they are long).
CPrsNode* CPrsParseRun::BuildTree(SPrsParseNode* root) {
  CLibArray<SPrsParseNode*> work;
  CPrsNode* slots[kPrsChildPositionLimit + 1];
  work.Add(root);
  while (work.Count() > 0) {
    SPrsParseNode* node = work.Last();
    if (!node->expanded) {
      node->expanded = 1;
      for (SPrsParseNode* child = node->firstChild; child; child = child->nextSibling) work.Add(child);
      continue;
    }
    work.Pop();
    const SPrsProduction* p = node->production;
    if (!p) {
      if (node->rule->value != 0 && node->token.tag != 0) node->result = CPrsNode::Create(node->rule->value, 0, &node->token);
      continue;
    }
    const int32_t highest = p->highestPosition;
    for (int32_t k = 1; k <= highest; ++k) slots[k] = nullptr;
    int32_t i = 0;
    for (SPrsParseNode* child = node->firstChild; child; child = child->nextSibling, ++i) {
      CPrsNode* result = child->result;
      child->result = nullptr;
      if (!result) continue;
      const int32_t position = i < p->itemCount ? p->childPositions[i] : 0;
      if (position == 0) {
        result->Release();
        continue;
      }
      if (slots[position]) slots[position]->Release();  // the later child takes the place
      slots[position] = result;
    }
    if (p->value == 0) {
      node->result = highest >= 1 ? slots[1] : nullptr;
      for (int32_t k = 2; k <= highest; ++k)
        if (slots[k]) slots[k]->Release();
      continue;
    }
    int32_t count = highest;
    while (count > 0 && !slots[count]) --count;
    CPrsNode* made = CPrsNode::Create(p->value, static_cast<unsigned>(count), nullptr);
    for (int32_t k = 1; k <= count; ++k)
      if (slots[k]) made->Adopt(static_cast<unsigned>(k - 1), slots[k]);
    node->result = made;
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
