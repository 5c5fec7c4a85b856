// What the editor's fuzzers share: seeds written into the corpus folders given
// on the command line (once; seeds already there are kept), the tree check, and
// a folder of the process's own for files.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc.h"
#include "textline/LineEnd.h"
#include "win32/TestDriver.h"

namespace talkwright_fuzz {

inline void Check(bool ok) {
  if (!ok) abort();
}

using Seeds = std::vector<std::pair<const char*, std::string>>;

inline void SeedCorpusFolders(int argc, char** argv, const Seeds& seeds) {
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    const char* arg = argv[i];
    if (arg[0] == '-' || stat(arg, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    for (const auto& [name, bytes] : seeds) {
      std::string path = std::string(arg) + "/" + name;
      if (stat(path.c_str(), &st) == 0) continue;
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
  }
}

// "[Root]" and nodes N1..Nn, node i linked from node parent(i) (0: the root).
template <class Parent>
std::string TreeFile(int n, Parent parent) {
  std::vector<std::vector<int>> children(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) children[static_cast<size_t>(parent(i))].push_back(i);
  std::string text;
  for (int i = 0; i <= n; ++i) {
    text += i == 0 ? "[Root]\n" : "[N" + std::to_string(i) + "]\nLongText=line\n";
    for (int c : children[static_cast<size_t>(i)]) text += (i == 0 ? "Conversation=N" : "NextNode=N") + std::to_string(c) + "\n";
  }
  return text;
}

// The hostile files the editor met, at a size that keeps the fuzzer quick: a
// chain 5,000 deep, a node with 5,000 children, a run of NUL bytes as a sparse
// file reads, lines of NUL and CR, a link loop.
inline Seeds HostileDlgSeeds() {
  return {
      {"seed_deep_chain", TreeFile(5000, [](int i) { return i - 1; })},
      {"seed_wide_node", TreeFile(5000, [](int i) { return i == 1 ? 0 : 1; })},
      {"seed_sparse_zeros", std::string(size_t(1) << 16, '\0')},
      {"seed_loop", "[Root]\nConversation=A\n[A]\nNextNode=B\n[B]\nNextNode=A\nNextNode=Root\n"},
      {"seed_nul_cr", std::string("[A\0]\r\nSpeaker=\0Tobel\r\r\n[A]\nNextNode=A\n", 38)},
      {"seed_cr_only", "[Root]\rConversation=A\r\r[A]\rSpeaker=Tobel\rLongText=Hi\rNextNode=B\r[B]\rLongText=Bye\r"},
      {"seed_cr_blank", "\r\r \r\t\r"},
  };
}

// The lines of bytes, each ended by a carriage return alone, whatever ended it.
inline std::string WithCrLineEnds(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 1);
  const char* end = bytes.data() + bytes.size();
  for (const char* p = bytes.data(); p < end;) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    out.append(p, eol).push_back('\r');
    p = next;
  }
  return out;
}

// Parent links are acyclic and agree with the child lists: each node is listed
// once, by its parent, and no walk up from a node comes back to it. Linear in
// the nodes and list entries, so that deep and wide trees check quickly.
inline void CheckTree(const CTalkwrightDoc& doc) {
  std::unordered_map<const CNode*, int> listed;
  for (const CNode* n : doc.Nodes())
    for (const CNode* c : n->Children()) {
      Check(c->GetParent() == n);
      ++listed[c];
    }
  for (const CNode* n : doc.Nodes()) Check(listed[n] == (n->GetParent() ? 1 : 0));
  // 1: on the walk now, 2: leads to a root.
  std::unordered_map<const CNode*, int> state;
  std::vector<const CNode*> path;
  for (const CNode* n : doc.Nodes()) {
    path.clear();
    const CNode* up = n;
    while (up && state[up] == 0) {
      state[up] = 1;
      path.push_back(up);
      up = up->GetParent();
    }
    Check(!up || state[up] == 2);
    for (const CNode* p : path) state[p] = 2;
  }
}

// Boxes are answered OK; the ones shown are forgotten, so that the history does
// not grow from run to run.
inline void ForgetBoxes() {
  win32::ScriptedUser::Reset();
  win32::ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
}

// A folder of this process's own, made once and removed when the run ends.
inline const std::string& Folder() {
  static const std::string folder = [] {
    // In memory where the machine has it: every save syncs its file.
    struct stat st;
    std::string pattern = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    pattern += "/talkwright_fuzz_XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  static const bool removedAtExit = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }) == 0;
  (void)removedAtExit;
  return folder;
}

}  // namespace talkwright_fuzz
