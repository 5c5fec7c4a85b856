// Opening and saving a conversation file beside the plain work under it: a read
// of the same bytes split into lines; a write of the bytes the save writes, to
// the same file, plain or replacing it as a save does. Also the node view's fill
// and the printed recording script (pages per second). Also one edit made as a
// writer makes it in a file of speakers and topics, and its save, beside the open
// of the same file; so too the other edits of the tree (a rename, a delete, a
// drag, Move Up, a choice typed, Goto), alone in the folder or beside another file.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchFolder.h"
#include "CpuTime.h"
#include "doc.h"
#include "folder.h"
#include "goto.h"
#include "nodes.h"
#include "script.h"
#include "win32/Printing.h"
#include "view.h"
#include "win32/FileStamp.h"
#include "win32/ModulePath.h"
#include "win32/TestDriver.h"

namespace {

// The shapes of the files below: every node has three children, or one (a
// chain), or the first node has all the others as children (a wide tree).
enum Shape { kTernary = 0, kChain = 1, kWide = 2 };

// The file's name, without its folder and extension.
std::string Stem(int n, int shape) {
  static const char* const kShapeNames[] = {"", "Chain", "Wide"};
  return "TalkwrightBench" + std::string(kShapeNames[shape]) + std::to_string(n);
}

// A tree of n nodes of that shape, about 100 bytes a node, as the editor saves
// it under the name FileFor gives it: its SoundFile lines name that file, so an
// open finds nothing a save would change.
std::string MakeFile(int n, int shape = kTernary) {
  static const char* const kSpeakers[] = {"Player", "Tobel", "Vessa", "Corro"};
  const std::string stem = Stem(n, shape);
  std::string out;
  char line[256];
  for (int i = 0; i < n; ++i) {
    snprintf(line, sizeof line, "[N%06d]\nSpeaker=%s\nLongText=Line %d of the talk, said with feeling.\nSoundFile=%s.N%06d\n",
             i, kSpeakers[i % 4], i, stem.c_str(), i);
    out += line;
    const int first = shape == kTernary ? 3 * i + 1 : i + 1;
    const int last = shape == kTernary ? 3 * i + 3 : shape == kChain ? i + 1 : (i == 0 ? n - 1 : 0);
    for (int c = first; c <= last && c < n; ++c) {
      snprintf(line, sizeof line, "NextNode=N%06d\n", c);
      out += line;
    }
    out += "\n";
  }
  return out;
}

std::string FileFor(int n, int shape = kTernary) {
  std::string path = bench::Path(Stem(n, shape) + ".dlg");
  static std::vector<std::pair<int, int>> made;
  for (const auto& m : made)
    if (m == std::make_pair(n, shape)) return path;
  bench::WriteFile(path, MakeFile(n, shape));
  made.emplace_back(n, shape);
  return path;
}

void UseShippedProperties() { win32::SetProgramPath(TALKWRIGHT_DIR "/Talkwright"); }

void BM_PlainReadAndSplit(benchmark::State& state) {
  std::string path = FileFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    std::string bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
    close(fd);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      lines.emplace_back(bytes, start, end - start);
      start = end + 1;
    }
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(MakeFile(static_cast<int>(state.range(0))).size()));
}

void Open(benchmark::State& state, int shape) {
  UseShippedProperties();
  std::string path = FileFor(static_cast<int>(state.range(0)), shape);
  int nodes = 0;
  for (auto _ : state) {
    auto* doc = new CTalkwrightDoc;
    if (!doc->OnOpenDocument(path.c_str())) state.SkipWithError("open failed");
    state.PauseTiming();
    nodes = doc->GetNodeCount();
    delete doc;
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
}

// Where the saves below write: the plain archive write and its peer, and the
// editor's save and its peer. The file's name is in the bytes (the generated
// SoundFile lines), so each peer writes to the same file as the save it is
// compared with.
const std::string kWrittenPath = bench::Path("TalkwrightBenchOut.dlg");
const std::string kSavedPath = bench::Path("TalkwrightBenchSaved.dlg");
const char* const kWritten = kWrittenPath.c_str();
const char* const kSaved = kSavedPath.c_str();

// The bytes the document of n nodes writes as the file at path: written once
// through the document and read back, so that a plain write writes exactly them.
std::string SavedBytes(int n, const char* path) {
  UseShippedProperties();
  CTalkwrightDoc doc;
  doc.OnOpenDocument(FileFor(n).c_str());
  CMemFile file;
  file.SetFilePath(path);
  CArchive ar(&file, CArchive::store);
  doc.Serialize(ar);
  ar.Close();
  return file.Bytes();
}

// Peer of BM_Save: the same bytes written to the same file in one write.
void BM_PlainWrite(benchmark::State& state) {
  const std::string bytes = SavedBytes(static_cast<int>(state.range(0)), kWritten);
  for (auto _ : state) {
    CFile file;
    if (!file.Open(kWritten, CFile::modeCreate | CFile::modeWrite)) {
      state.SkipWithError("the file could not be made");
      break;
    }
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The document written through the archive to a plain file (no temporary, no
// sync): the save's own work and the kernel's copy, as in BM_PlainWrite.
void Save(benchmark::State& state, int shape) {
  UseShippedProperties();
  CTalkwrightDoc doc;
  doc.OnOpenDocument(FileFor(static_cast<int>(state.range(0)), shape).c_str());
  for (auto _ : state) {
    CFile file;
    file.Open(kWritten, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
    file.Close();
  }
}

// The save's own work alone: the same archive over a file that drops the bytes,
// so that neither the kernel's copy nor the disk is in the time.
class CDroppingFile : public CFile {
 public:
  void Write(const void*, UINT count) override { m_written += count; }
  uint64_t m_written = 0;
};

void BM_SaveFormat(benchmark::State& state) {
  UseShippedProperties();
  CTalkwrightDoc doc;
  doc.OnOpenDocument(FileFor(static_cast<int>(state.range(0))).c_str());
  CDroppingFile file;
  file.SetFilePath(kWritten);
  for (auto _ : state) {
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
  }
  benchmark::DoNotOptimize(file.m_written);
}

// Peer of BM_SaveDocument: the same bytes replacing the same file the way a
// save must, in one write: a new file beside it, synced, renamed over it, and
// the folder synced.
void BM_PlainSave(benchmark::State& state) {
  const std::string bytes = SavedBytes(static_cast<int>(state.range(0)), kSaved);
  const std::string temp = std::string(kSaved) + ".plain";
  for (auto _ : state) {
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (size_t at = 0; ok && at < bytes.size();) {
      ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
      ok = n > 0;
      at += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    ok = ok && rename(temp.c_str(), kSaved) == 0;
    int folder = open(bench::Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      fsync(folder);
      close(folder);
    }
    if (!ok) {
      unlink(temp.c_str());
      state.SkipWithError("plain save failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The editor's save as it is: the temporary beside the file written through the
// archive, synced and renamed over the file (BM_PlainSave is its peer).
void BM_SaveDocument(benchmark::State& state) {
  UseShippedProperties();
  CTalkwrightDoc doc;
  doc.OnOpenDocument(FileFor(static_cast<int>(state.range(0))).c_str());
  // The file the peer (or the run before) left is not this document's: its first
  // save makes the file anew, and each save after replaces what it wrote.
  unlink(kSaved);
  for (auto _ : state)
    if (!doc.OnSaveDocument(kSaved)) state.SkipWithError("save failed");
}

// The file of range(0) nodes opened, in a frame of its own whose pane is a node
// view in the document's list (not filled yet); null (the run skipped) when the
// frame cannot be made.
CNodeView* OpenInFrame(benchmark::State& state, CTalkwrightDoc*& doc, CFrameWnd*& frame, int shape = kTernary) {
  UseShippedProperties();
  doc = new CTalkwrightDoc;
  doc->OnOpenDocument(FileFor(static_cast<int>(state.range(0)), shape).c_str());
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CNodeView);
  frame = new CFrameWnd;
  if (!frame->Create(nullptr, "Tree", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, nullptr, 0, &context)) {
    state.SkipWithError("no frame");
    return nullptr;
  }
  auto* view = static_cast<CNodeView*>(CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, AFX_IDW_PANE_FIRST)));
  doc->AddView(view);
  return view;
}

// The node view's initial fill of the whole tree, beside the document load above.
void FillTree(benchmark::State& state, int shape) {
  CTalkwrightDoc* doc = nullptr;
  CFrameWnd* frame = nullptr;
  CNodeView* view = OpenInFrame(state, doc, frame, shape);
  if (!view) return;
  for (auto _ : state) {
    view->FillTree();
    state.PauseTiming();
    if (view->GetTreeCtrl().GetCount() != static_cast<UINT>(doc->GetNodeCount())) state.SkipWithError("not all shown");
    view->OnUpdate(nullptr, kHintRemoveNode, doc->GetNode(0));
    state.ResumeTiming();
  }
  doc->RemoveView(view);
  frame->DestroyWindow();
  delete doc;
}

// The whole recording script printed, every speaker shown: range(0) nodes,
// range(1) 0 for the recording printer, 1 for PDF through cairo. Each page is
// laid out from the page start the job found before it, so the time should grow
// with the page count alone.
void BM_PrintScript(benchmark::State& state) {
  CTalkwrightDoc* doc = nullptr;
  CFrameWnd* frame = nullptr;
  CNodeView* nodes = OpenInFrame(state, doc, frame);
  if (!nodes) return;
  doc->m_bDisplayAllSpeakers = true;
  doc->SetNodeView(nodes);
  nodes->FillTree();
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CScriptView);
  auto* script = static_cast<CScriptView*>(frame->CreateView(&context, 0xE903));
  script->m_pDocument = doc;
  doc->SetScriptView(script);
  script->OnInitialUpdate();
  script->SetCurrentSpeaker(doc->GetSpeaker(1));
  win32::SetPrinterBackEnd(state.range(1) ? win32::PrinterBackEnd::Pdf : win32::PrinterBackEnd::Recorder);
  int64_t pages = 0;
  const std::string pdf = bench::Path("TalkwrightBenchScript.pdf");
  for (auto _ : state) {
    // Each job writes a new file: one left by the job before is another
    // program's to the save, which asks before replacing it.
    state.PauseTiming();
    unlink(pdf.c_str());
    state.ResumeTiming();
    CPrintInfo info;
    info.m_hPrinterDC = ::CreateDCA("PDF", "PDF", nullptr, nullptr);
    info.m_strOutput = pdf.c_str();
    int printed = script->RunPrintLoop(info);
    if (printed <= 0) state.SkipWithError("nothing printed");
    pages += printed;
  }
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages) / static_cast<double>(state.iterations()));
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
  doc->RemoveView(nodes);
  frame->DestroyWindow();
  delete doc;
}

// ---- one edit in a file of speakers and topics ------------------------------------------

// A conversation file of n sections as the game plays it: Root, whose Controller
// lines name the speakers' sections of PLAYER and TOBEL and whose Conversation
// lines name three topics, the two sections, and n - 3 nodes of the topics'
// trees. Deep (wide false): every node leads to three, so that the trees of the
// three topics together are one tree of three choices a node below Root; Tobel
// says the nodes of even depth and the player chooses those of odd depth. Wide:
// the first topic offers every node but the other two topics as its choices.
// Every node has a LongText and the SoundFile line a save writes for it.
// Prefix: what each node's name starts with (a folder's files name their nodes
// apart).
std::string SpokenFile(int n, bool wide, const std::string& title, const std::string& prefix = "N") {
  std::string out = "[Root]\nController=PLAYER\nController=TOBEL\n";
  char line[256];
  const int nodes = n - 3;  // N000001 ...: Root's tree without Root
  auto name = [&](int i) {
    char text[16];
    snprintf(text, sizeof text, "%06d", i);
    return prefix + text;
  };
  for (int t = 1; t <= 3 && t <= nodes; ++t) out += "Conversation=" + name(t) + "\n";
  out += "\n[PLAYER]\nSpeaker=Player\n\n[TOBEL]\nSpeaker=Tobel\n\n";
  std::vector<uint8_t> depth(static_cast<size_t>(nodes) + 1, 0);
  for (int i = 1; i <= nodes; ++i) {
    if (!wide && i > 3) depth[static_cast<size_t>(i)] = static_cast<uint8_t>(depth[static_cast<size_t>((i - 1) / 3)] + 1);
    if (wide && i > 3) depth[static_cast<size_t>(i)] = 1;
    const bool player = depth[static_cast<size_t>(i)] % 2 == 1;
    snprintf(line, sizeof line, "[%s]\nSpeaker=%s\nLongText=Line %d of the talk, said with feeling.\nSoundFile=%s.%s\n",
             name(i).c_str(), player ? "Player" : "Tobel", i, title.c_str(), name(i).c_str());
    out += line;
    if (wide) {
      if (i == 1)
        for (int c = 4; c <= nodes; ++c) out += "NextNode=" + name(c) + "\n";
    } else {
      for (int c = 3 * i + 1; c <= 3 * i + 3 && c <= nodes; ++c) out += "NextNode=" + name(c) + "\n";
    }
    out += "\n";
  }
  return out;
}

// The spoken file of n sections, alone in a folder of its own: every check of an
// edit reads the folder as the game does, and the other files of the benchmark's
// folder are no part of this one.
std::string SpokenPath(int n, bool wide) {
  const std::string title = std::string(wide ? "Wide" : "Deep") + std::to_string(n);
  const std::string folder = bench::Path("Spoken" + title);
  mkdir(folder.c_str(), 0755);
  return folder + "/" + title + ".dlg";
}

// The bytes of that file, made once a shape and size.
const std::string& SpokenBytes(int n, bool wide) {
  static std::vector<std::pair<std::pair<int, bool>, std::string>> made;
  for (const auto& m : made)
    if (m.first == std::make_pair(n, wide)) return m.second;
  made.emplace_back(std::make_pair(n, wide), SpokenFile(n, wide, std::string(wide ? "Wide" : "Deep") + std::to_string(n)));
  return made.back().second;
}

// The edit a writer makes: with the first topic chosen in the tree, Add (a new
// node under it), and in its Node Properties three lines each through Add, the
// name chosen in the list, the value typed and OK (Speaker=Player, a LongText,
// EnableNode=N000002, which the game finds), then OK: the same boxes and
// clicks, and so every check they make. Returns false when the edit was not
// taken as it was made.
bool AddSpokenNodeOf(CTalkwrightDoc& doc, const std::string& prefix) {
  using win32::ScriptedUser;
  namespace user = win32::user;
  using D = CNodePropertiesDialog;
  using P = CPropertyProperties;
  auto row = [&](const char* name) {
    for (int i = 0; i < doc.GetDefinitionCount(); ++i)
      if (doc.GetDefinition(i)->GetName() == name) return i + 1;
    return 0;
  };
  struct {
    const char* key;
    const char* value;
  } lines[] = {{"Speaker", "Player"}, {"LongText", "A new line, typed in the box."}, {"EnableNode", nullptr}};
  const std::string enabled = prefix + "000002";  // a node the game finds
  lines[2].value = enabled.c_str();
  for (const auto& l : lines)
    ScriptedUser::Queue(user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, row(l.key)), user::Type(P::IDC_VALUE, l.value),
                        user::Click(IDOK));
  ScriptedUser::Queue(user::Click(IDOK));
  const int before = doc.GetNodeCount();
  const size_t boxes = ScriptedUser::History().size();
  doc.AddNode();
  const bool queued = ScriptedUser::Pending() == 0;
  ScriptedUser::TakePending();
  const CNode* added = doc.GetNode(before);
  return queued && ScriptedUser::History().size() == boxes && added && added->GetPropertyCount() == 3 &&
         added->GetParent() == doc.FindNode(prefix + "000001");
}
bool AddSpokenNode(CTalkwrightDoc& doc) { return AddSpokenNodeOf(doc, "N"); }

// The CPU milliseconds of an open of the file of n sections, deep or wide, and
// of the edit above with the save after it (Ctrl+S: the document saved over
// its file). The file is written afresh first and shown in a tree after the
// open (neither timed): the edit starts from the file as a writer opens it.
struct EditTimes {
  double open = 0;  // ms
  double edit = 0;  // ms: the edit and the save
  const char* fault = nullptr;  // why the edit or the save was not done; null when both were
};
// A small conversation of its own speakers, beside the spoken file in its folder:
// the checks of an edit then read a folder of two files, as a writer's often is.
const char kBesideFile[] =
    "[Root]\nController=GUARD\nConversation=Halt\n\n[GUARD]\nSpeaker=Guard\n\n"
    "[Halt]\nSpeaker=Guard\nLongText=Halt, who goes there?\n";

// The edits of the tree a writer makes besides a new node, each as a writer
// makes it (the same boxes and clicks): true when it was taken as it was made.
enum TreeEdit { kRename, kDeleteLeaf, kDrag, kMoveUp, kAddChoice, kGoto, kTreeEdits };
bool EditTree(CTalkwrightDoc& doc, int kind, int nodes) {
  using win32::ScriptedUser;
  namespace user = win32::user;
  using D = CNodePropertiesDialog;
  char last[16];
  snprintf(last, sizeof last, "N%06d", nodes);
  CNode* leaf = doc.FindNode(last);
  CNode* inner = doc.FindNode("N000010");
  const size_t boxes = ScriptedUser::History().size();
  const int count = doc.GetNodeCount();
  switch (kind) {
    case kRename:  // a node under three choices deep takes a new name
      doc.UpdateNodeViews(kHintSelectNode, inner);
      ScriptedUser::Queue(user::Type(D::IDC_NAME, "Renamed"), user::Click(IDOK));
      doc.EditNodeProperties();
      break;
    case kDeleteLeaf:  // the last node, which leads nowhere
      doc.UpdateNodeViews(kHintSelectNode, leaf);
      doc.DeleteNode();
      break;
    case kDrag:  // the last node dropped onto another node
      if (!doc.ReparentNode(inner, leaf)) return false;
      break;
    case kMoveUp:  // the LongText line moved above the Speaker line
      doc.UpdateNodeViews(kHintSelectNode, inner);
      ScriptedUser::Queue(user::Select(D::IDC_PROPERTIES, 1), user::Click(D::IDC_MOVE_UP), user::Click(IDOK));
      doc.EditNodeProperties();
      break;
    case kAddChoice: {  // a choice typed into the last node, leading to a node of the tree
      int row = 0;
      for (int i = 0; i < doc.GetDefinitionCount() && !row; ++i)
        if (doc.GetDefinition(i)->GetName() == "NextNode") row = i + 1;
      doc.UpdateNodeViews(kHintSelectNode, leaf);
      ScriptedUser::Queue(user::Click(D::IDC_ADD), user::Select(CPropertyProperties::IDC_NAMES, row),
                          user::Type(CPropertyProperties::IDC_VALUE, "N000011"), user::Click(IDOK), user::Click(IDOK));
      doc.EditNodeProperties();
      break;
    }
    case kGoto: {  // Nodes > Goto, the last node's name typed
      CGotoDialog dialog(doc.Nodes());
      ScriptedUser::Queue(user::Type(CGotoDialog::IDC_NODES, last), user::Click(IDOK));
      if (dialog.DoModal() != IDOK || dialog.GetChosenNode() != leaf) return false;
      doc.UpdateNodeViews(kHintSelectNode, leaf);
      break;
    }
  }
  const bool queued = ScriptedUser::Pending() == 0;
  ScriptedUser::TakePending();
  const size_t shown = ScriptedUser::History().size() - boxes;
  switch (kind) {
    case kRename: return queued && shown == 0 && doc.FindNode("Renamed") == inner;
    case kDeleteLeaf: return doc.GetNodeCount() == count - 1;
    case kDrag: return leaf->GetParent() == inner;
    case kMoveUp: return queued && shown == 0 && inner->GetProperty(0)->GetName() == "LongText";
    case kAddChoice:
      for (int i = 0; i < leaf->GetPropertyCount(); ++i)
        if (leaf->GetProperty(i)->GetName() == "NextNode" && leaf->GetProperty(i)->GetValue() == "N000011") return queued && shown == 0;
      return false;
    default: return queued;
  }
}

// The CPU milliseconds of an open of the file of n sections, deep or wide, and
// of an edit (edit true: made and its save after it, Ctrl+S: the document saved
// over its file). The file is written afresh first, beside the small file above
// when beside, and shown in a tree after the open (neither timed): the edit
// starts from the file as a writer opens it.
EditTimes OpenEditAndSave(int n, bool wide, const std::function<bool(CTalkwrightDoc&)>& edit = AddSpokenNode,
                          bool beside = false) {
  UseShippedProperties();
  EditTimes times;
  const std::string path = SpokenPath(n, wide);
  bench::WriteFile(path, SpokenBytes(n, wide));
  const std::string other = path.substr(0, path.rfind('/')) + "/Beside.dlg";
  if (beside) bench::WriteFile(other, kBesideFile);
  else unlink(other.c_str());
  auto* doc = new CTalkwrightDoc;
  double start = bench::CpuMilliseconds();
  const BOOL opened = doc->OnOpenDocument(path.c_str());
  times.open = bench::CpuMilliseconds() - start;
  doc->SetPathName(path.c_str(), FALSE);
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CNodeView);
  auto* frame = new CFrameWnd;
  if (!opened || !frame->Create(nullptr, "Tree", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, nullptr, 0, &context)) {
    delete doc;
    times.fault = "not opened";
    return times;
  }
  auto* view = static_cast<CNodeView*>(CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, AFX_IDW_PANE_FIRST)));
  doc->AddView(view);
  doc->SetNodeView(view);
  view->FillTree(false);
  doc->UpdateNodeViews(kHintSelectNode, doc->FindNode("N000001"));
  doc->ResetNodeCounter();
  start = bench::CpuMilliseconds();
  const bool edited = edit(*doc);
  const bool saved = edited && doc->OnSaveDocument(path.c_str());
  times.edit = bench::CpuMilliseconds() - start;
  doc->RemoveView(view);
  frame->DestroyWindow();
  delete doc;
  if (beside) unlink(other.c_str());
  if (!saved) times.fault = edited ? "save failed" : "the edit was not taken";
  return times;
}

// Each other edit of the tree (range(0), a TreeEdit) and its save against the
// open of the 20,000-section file, deep or wide (range(2) 1: the nodes edited are
// among the first topic's 20,000 choices), alone in its folder or beside another
// file (range(1) 1): "edit_save_over_open" (within 2.5, as a new node's). The
// new node's edit beside another file is range(0) kTreeEdits.
void BM_TreeEditOverOpen(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const bool beside = state.range(1) != 0;
  const bool wide = state.range(2) != 0;
  const int n = 20000;
  EditTimes t;
  for (auto _ : state) {
    t = kind == kTreeEdits ? OpenEditAndSave(n, wide, AddSpokenNode, beside)
                           : OpenEditAndSave(n, wide, [&](CTalkwrightDoc& doc) { return EditTree(doc, kind, n - 3); }, beside);
    if (t.fault) {
      state.SkipWithError(t.fault);
      break;
    }
    state.SetIterationTime((t.open + t.edit) / 1e3);
  }
  state.counters["open_ms"] = t.open;
  state.counters["edit_save_ms"] = t.edit;
  state.counters["edit_save_over_open"] = t.open > 0 ? t.edit / t.open : 0;
}

// The edit and its save against the open of the same file, side by side in each
// repetition so that a load on the machine weighs on both alike, deep (range(0)
// 0) and wide (1), at 20,000 and 40,000 sections: "edit_save_over_open_20k" and
// "_40k" (within 2.5: an edit's checks cost about what the open does), and
// "edit_save_40k_over_20k" (about 2: they grow with the file, not faster). The
// CPU time of each step is in the "*_ms" counters.
void BM_EditAndSaveOverOpen(benchmark::State& state) {
  const bool wide = state.range(0) != 0;
  EditTimes small, large;
  for (auto _ : state) {
    small = OpenEditAndSave(20000, wide);
    large = OpenEditAndSave(40000, wide);
    if (small.fault || large.fault) {
      state.SkipWithError(small.fault ? small.fault : large.fault);
      break;
    }
    state.SetIterationTime((small.open + small.edit + large.open + large.edit) / 1e3);
  }
  state.counters["open_20k_ms"] = small.open;
  state.counters["edit_save_20k_ms"] = small.edit;
  state.counters["open_40k_ms"] = large.open;
  state.counters["edit_save_40k_ms"] = large.edit;
  state.counters["edit_save_over_open_20k"] = small.open > 0 ? small.edit / small.open : 0;
  state.counters["edit_save_over_open_40k"] = large.open > 0 ? large.edit / large.open : 0;
  state.counters["edit_save_40k_over_20k"] = small.edit > 0 ? large.edit / small.edit : 0;
}

// ---- an edit in a folder of many files ------------------------------------------------

// The sections of each file of the folders below.
constexpr int kFolderFileSections = 100;

// The bytes of the folder's file of that title (F00012): a spoken file whose
// nodes are named apart from the other files' (F00012_000001, ...), as the files
// of a game's dialog folder are.
std::string FolderFileBytes(const std::string& title) { return SpokenFile(kFolderFileSections, false, title, title + "_"); }

// A folder of count such files, F00000.dlg to F<count - 1>.dlg, made once a count.
std::string ManyFilesFolder(int count) {
  const std::string folder = bench::Path("Files" + std::to_string(count));
  static std::vector<int> made;
  if (std::find(made.begin(), made.end(), count) != made.end()) return folder;
  mkdir(folder.c_str(), 0755);
  for (int f = 0; f < count; ++f) {
    char title[16];
    snprintf(title, sizeof title, "F%05d", f);
    bench::WriteFile(folder + "/" + title + ".dlg", FolderFileBytes(title));
  }
  made.push_back(count);
  return folder;
}

// The bytes of every file of folder, each opened, read whole and closed: what
// any reading of the folder reads at least. Returns the bytes read.
uint64_t ReadFolderBytes(const std::string& folder) {
  uint64_t total = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  char buffer[65536];
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = open((folder + "/" + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string bytes;
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
    close(fd);
    total += bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  closedir(dir);
  return total;
}

// A node of the document renamed through its Node Properties box, as a writer
// renames it (the name typed, OK), and the document saved over its file
// (Ctrl+S): true when both were done as asked.
bool RenameAndSave(CTalkwrightDoc& doc, const std::string& node, const std::string& name) {
  using win32::ScriptedUser;
  namespace user = win32::user;
  CNode* renamed = doc.FindNode(node);
  if (!renamed) return false;
  const size_t boxes = ScriptedUser::History().size();
  doc.UpdateNodeViews(kHintSelectNode, renamed);
  ScriptedUser::Queue(user::Type(CNodePropertiesDialog::IDC_NAME, name.c_str()), user::Click(IDOK));
  doc.EditNodeProperties();
  const bool queued = ScriptedUser::Pending() == 0;
  ScriptedUser::TakePending();
  return queued && ScriptedUser::History().size() == boxes && doc.FindNode(name) == renamed &&
         doc.OnSaveDocument(doc.GetPathName());
}

// The files of a game's folder were written long before an edit, where the
// bench's were written a moment ago: while one lives, their stamps are taken as
// of old files (a file changed within the last moments is known by its bytes,
// each look hashing it again).
struct OldFiles {
  int64_t window = win32::SetRecentChangeWindow(0);
  ~OldFiles() { win32::SetRecentChangeWindow(window); }
};

// A document opened from a file in a frame of its own, shown by a node view
// over its filled tree.
struct TreeWindow {
  CTalkwrightDoc* doc = nullptr;
  CFrameWnd* frame = nullptr;
  CNodeView* view = nullptr;
  // Opens path; false (the document dropped) when it was not opened.
  bool Open(const std::string& path) {
    doc = new CTalkwrightDoc;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CNodeView);
    frame = new CFrameWnd;
    if (!doc->OnOpenDocument(path.c_str()) ||
        !frame->Create(nullptr, "Tree", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, nullptr, 0, &context)) {
      delete doc;
      doc = nullptr;
      return false;
    }
    doc->SetPathName(path.c_str(), FALSE);
    view = static_cast<CNodeView*>(CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, AFX_IDW_PANE_FIRST)));
    doc->AddView(view);
    doc->SetNodeView(view);
    view->FillTree(false);
    return true;
  }
  void Close() {
    doc->RemoveView(view);
    frame->DestroyWindow();
    delete doc;
  }
};

// The CPU milliseconds of the steps of an edit in the first file of a folder of
// count files, side by side: the open of that file alone in a folder of its own;
// a plain read of the folder's bytes and the first reading of the folder, of the
// file opened in it; the first rename and its save there, and a rename after it
// and its save.
struct FolderEditTimes {
  double open = 0, plain = 0, reading = 0, first = 0, later = 0;  // ms
  const char* fault = nullptr;
};
FolderEditTimes EditInFolder(int count) {
  UseShippedProperties();
  FolderEditTimes t;
  const OldFiles old;
  const std::string folder = ManyFilesFolder(count);
  const std::string path = folder + "/F00000.dlg";
  const std::string bytes = FolderFileBytes("F00000");
  bench::WriteFile(path, bytes);  // as the run before found it
  const std::string aloneFolder = bench::Path("FilesAlone");
  mkdir(aloneFolder.c_str(), 0755);
  const std::string alonePath = aloneFolder + "/F00000.dlg";
  bench::WriteFile(alonePath, bytes);
  {
    auto* alone = new CTalkwrightDoc;
    const double start = bench::CpuMilliseconds();
    const BOOL opened = alone->OnOpenDocument(alonePath.c_str());
    t.open = bench::CpuMilliseconds() - start;
    delete alone;
    if (!opened) {
      t.fault = "not opened alone";
      return t;
    }
  }
  double start = bench::CpuMilliseconds();
  if (ReadFolderBytes(folder) < bytes.size() * static_cast<uint64_t>(count)) t.fault = "the folder was not read";
  t.plain = bench::CpuMilliseconds() - start;
  TreeWindow tree;
  if (!tree.Open(path)) {
    t.fault = "not opened";
    return t;
  }
  CTalkwrightDoc* doc = tree.doc;
  doc->ResetNodeCounter();
  start = bench::CpuMilliseconds();
  const std::shared_ptr<const PlayedFolder> reading = doc->Reading();
  t.reading = bench::CpuMilliseconds() - start;
  if (reading->Game().FileCount() != static_cast<size_t>(count)) t.fault = "not every file read";
  start = bench::CpuMilliseconds();
  const bool first = RenameAndSave(*doc, "F00000_000010", "F00000_Renamed10");
  t.first = bench::CpuMilliseconds() - start;
  start = bench::CpuMilliseconds();
  const bool later = first && RenameAndSave(*doc, "F00000_000011", "F00000_Renamed11");
  t.later = bench::CpuMilliseconds() - start;
  if (!later && !t.fault) t.fault = "the rename was not taken";
  tree.Close();
  return t;
}

// A rename after the first in one file of 100 sections in a folder of range(0)
// such files, and its save, over the open of that file alone: "edit_over_open"
// (an edit reads what it touches, not the folder again, and looks at the
// status of every file once; it stays above 1 as long as the same rename and
// save of the file alone costs more than its open, see BM_FolderEditKinds for
// the folder's share on its own); the first
// reading of the folder over a plain read of its bytes: "reading_over_plain".
// The CPU time of each step is in the "*_ms" counters.
void BM_FolderEditOverOpen(benchmark::State& state) {
  FolderEditTimes t;
  for (auto _ : state) {
    t = EditInFolder(static_cast<int>(state.range(0)));
    if (t.fault) {
      state.SkipWithError(t.fault);
      break;
    }
    state.SetIterationTime((t.open + t.plain + t.reading + t.first + t.later) / 1e3);
  }
  state.counters["open_ms"] = t.open;
  state.counters["plain_read_ms"] = t.plain;
  state.counters["reading_ms"] = t.reading;
  state.counters["first_edit_save_ms"] = t.first;
  state.counters["edit_save_ms"] = t.later;
  state.counters["edit_over_open"] = t.open > 0 ? t.later / t.open : 0;
  state.counters["reading_over_plain"] = t.plain > 0 ? t.reading / t.plain : 0;
}

// ---- each kind of edit in a folder of many files ---------------------------------------

// The edits of a file of the folder above a writer makes after a first, each as
// a writer makes it (the same boxes and clicks) in F00000.dlg, whose nodes are
// F00000_000001 to F00000_000097 (each leading to three, those past 32 to none).
enum FolderEdit { kFolderRename, kFolderDelete, kFolderDrag, kFolderAddNode, kFolderTypedLine, kFolderEdits };
const char* const kFolderEditNames[] = {"rename", "delete", "drag", "add_node", "typed_line"};

// Makes the edit of that kind in doc, whose file is titled F00000, then saves it
// (Ctrl+S): true when both were done as asked, no box shown.
bool FolderEditAndSave(CTalkwrightDoc& doc, int kind) {
  using win32::ScriptedUser;
  namespace user = win32::user;
  using D = CNodePropertiesDialog;
  const size_t boxes = ScriptedUser::History().size();
  CNode* leaf = doc.FindNode("F00000_000097");
  CNode* inner = doc.FindNode("F00000_000012");
  if (!leaf || !inner) return false;
  bool done = false;
  switch (kind) {
    case kFolderRename:
      return RenameAndSave(doc, "F00000_000011", "F00000_Renamed11");
    case kFolderDelete: {  // the last node, which leads nowhere
      const int count = doc.GetNodeCount();
      doc.UpdateNodeViews(kHintSelectNode, leaf);
      doc.DeleteNode();
      done = doc.GetNodeCount() == count - 1;
      break;
    }
    case kFolderDrag:  // the last node dropped onto another node
      done = doc.ReparentNode(inner, leaf) && leaf->GetParent() == inner;
      break;
    case kFolderAddNode:  // a node under the first topic, three lines typed
      doc.UpdateNodeViews(kHintSelectNode, doc.FindNode("F00000_000001"));
      done = AddSpokenNodeOf(doc, "F00000_");
      break;
    case kFolderTypedLine: {  // Node Properties: Add, EnableNode of a node of the file typed, OK, OK
      int row = 0;
      for (int i = 0; i < doc.GetDefinitionCount() && !row; ++i)
        if (doc.GetDefinition(i)->GetName() == "EnableNode") row = i + 1;
      doc.UpdateNodeViews(kHintSelectNode, inner);
      const int lines = inner->GetPropertyCount();
      ScriptedUser::Queue(user::Click(D::IDC_ADD), user::Select(CPropertyProperties::IDC_NAMES, row),
                          user::Type(CPropertyProperties::IDC_VALUE, "F00000_000002"), user::Click(IDOK), user::Click(IDOK));
      doc.EditNodeProperties();
      done = ScriptedUser::Pending() == 0 && inner->GetPropertyCount() == lines + 1;
      ScriptedUser::TakePending();
      break;
    }
  }
  return done && ScriptedUser::History().size() == boxes && doc.OnSaveDocument(doc.GetPathName());
}

// The CPU milliseconds of a look at the status of every file of folder, each by
// its name in the folder opened once: what each step of an edit in it costs at
// least, as every file may have been changed where no watch of the folder hears.
double StatusPass(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(dir);
  }
  const double start = bench::CpuMilliseconds();
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& name : names) {
    struct stat st {};
    benchmark::DoNotOptimize(fstatat(dir, name.c_str(), &st, 0));
  }
  if (dir >= 0) close(dir);
  return bench::CpuMilliseconds() - start;
}

// The CPU milliseconds of an edit of that kind after a first (a rename) in
// F00000.dlg opened in folder, and its save; the folder read whole first when
// read (as the first edit in a folder of other files does). Negative when the
// file was not opened or an edit was not taken.
double EditAfterTheFirst(const std::string& folder, int kind) {
  const std::string path = folder + "/F00000.dlg";
  bench::WriteFile(path, FolderFileBytes("F00000"));
  TreeWindow tree;
  if (!tree.Open(path)) return -1;
  CTalkwrightDoc* doc = tree.doc;
  doc->ResetNodeCounter();
  double ms = -1;
  if (RenameAndSave(*doc, "F00000_000010", "F00000_Renamed10")) {
    const double start = bench::CpuMilliseconds();
    const bool done = FolderEditAndSave(*doc, kind);
    ms = done ? bench::CpuMilliseconds() - start : -1;
  }
  tree.Close();
  return ms;
}

// Each kind of edit (range(1), a FolderEdit) after the first in one file of 100
// sections in a folder of range(0) such files, and its save, side by side with
// the same edit of the file alone in a folder of its own and the open of that
// file alone: "over_alone" (what the folder adds: a look at every file's status
// a step, each box's OK, "status_pass_ms" the bare look) and "over_open" (above
// 1 wherever the edit of the file alone already costs more than its open,
// "alone_over_open"). The CPU time of each is in the "*_ms" counters.
void BM_FolderEditKinds(benchmark::State& state) {
  UseShippedProperties();
  const OldFiles old;
  const int kind = static_cast<int>(state.range(1));
  state.SetLabel(kFolderEditNames[kind]);
  const std::string folder = ManyFilesFolder(static_cast<int>(state.range(0)));
  const std::string aloneFolder = bench::Path("FilesAloneEdit");
  mkdir(aloneFolder.c_str(), 0755);
  double open = 0, alone = 0, inFolder = 0, pass = 0;
  for (auto _ : state) {
    bench::WriteFile(aloneFolder + "/F00000.dlg", FolderFileBytes("F00000"));
    auto* doc = new CTalkwrightDoc;
    const double start = bench::CpuMilliseconds();
    const BOOL opened = doc->OnOpenDocument((aloneFolder + "/F00000.dlg").c_str());
    open = bench::CpuMilliseconds() - start;
    delete doc;
    alone = EditAfterTheFirst(aloneFolder, kind);
    inFolder = EditAfterTheFirst(folder, kind);
    pass = StatusPass(folder);
    if (!opened || alone < 0 || inFolder < 0) {
      state.SkipWithError(!opened ? "not opened" : "the edit was not taken");
      break;
    }
    state.SetIterationTime((open + alone + inFolder) / 1e3);
  }
  state.counters["open_ms"] = open;
  state.counters["alone_edit_save_ms"] = alone;
  state.counters["edit_save_ms"] = inFolder;
  state.counters["status_pass_ms"] = pass;
  state.counters["over_alone"] = alone > 0 ? inFolder / alone : 0;
  state.counters["over_open"] = open > 0 ? inFolder / open : 0;
  state.counters["alone_over_open"] = open > 0 ? alone / open : 0;
}

// Goto's box filled with range(0) nodes whose names come in the reverse of the
// box's order (a writer's names come in no order), and closed: each label finds
// its place among the others.
void BM_GotoFillUnordered(benchmark::State& state) {
  using win32::ScriptedUser;
  namespace user = win32::user;
  UseShippedProperties();
  std::vector<CNode*> nodes;
  for (int i = static_cast<int>(state.range(0)); i > 0; --i) {
    char name[16];
    snprintf(name, sizeof name, "N%06d", i);
    nodes.push_back(new CNode(name));
  }
  for (auto _ : state) {
    CGotoDialog dialog(nodes);
    ScriptedUser::Queue(user::Click(IDCANCEL));
    if (dialog.DoModal() != IDCANCEL) state.SkipWithError("the box did not close");
  }
  for (CNode* n : nodes) delete n;
}

void BM_Open(benchmark::State& state) { Open(state, kTernary); }
void BM_Save(benchmark::State& state) { Save(state, kTernary); }
void BM_FillTree(benchmark::State& state) { FillTree(state, kTernary); }
// Range(1) the file's shape.
void BM_OpenShape(benchmark::State& state) { Open(state, static_cast<int>(state.range(1))); }
void BM_SaveShape(benchmark::State& state) { Save(state, static_cast<int>(state.range(1))); }
void BM_FillTreeShape(benchmark::State& state) { FillTree(state, static_cast<int>(state.range(1))); }

}  // namespace

// One iteration a repetition: each opens and edits the files afresh.
BENCHMARK(BM_EditAndSaveOverOpen)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_FolderEditOverOpen)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_FolderEditKinds)
    ->ArgsProduct({{1000, 5000}, {kFolderRename, kFolderDelete, kFolderDrag, kFolderAddNode, kFolderTypedLine}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_TreeEditOverOpen)
    ->ArgsProduct({{kRename, kDeleteLeaf, kDrag, kMoveUp, kAddChoice, kGoto, kTreeEdits}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_GotoFillUnordered)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintScript)->ArgsProduct({{1000, 2000, 4000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTree)->Arg(10000)->Unit(benchmark::kMillisecond);
// The same three at 10,000 and 100,000 nodes of each shape: the time grows with
// the nodes, not faster.
BENCHMARK(BM_OpenShape)->ArgsProduct({{10000, 100000}, {kTernary, kChain, kWide}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveShape)->ArgsProduct({{10000, 100000}, {kTernary, kChain, kWide}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTreeShape)->ArgsProduct({{10000, 100000}, {kTernary, kChain, kWide}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndSplit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFormat)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDocument)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
