// Opening and saving a conversation file beside the plain work under it: a read
// of the same bytes split into lines, and a write of the same bytes. Also the
// node view's fill and the printed recording script (pages per second).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "doc.h"
#include "script.h"
#include "win32/Printing.h"
#include "view.h"
#include "win32/ModulePath.h"

namespace {

// A tree of n nodes, three children each, about 100 bytes a node.
std::string MakeFile(int n) {
  static const char* const kSpeakers[] = {"Player", "Tobel", "Vessa", "Corro"};
  std::string out;
  char line[256];
  for (int i = 0; i < n; ++i) {
    snprintf(line, sizeof line, "[N%06d]\nSpeaker=%s\nLongText=Line %d of the talk, said with feeling.\nSoundFile=Bench.N%06d\n",
             i, kSpeakers[i % 4], i, i);
    out += line;
    for (int c = 3 * i + 1; c <= 3 * i + 3 && c < n; ++c) {
      snprintf(line, sizeof line, "NextNode=N%06d\n", c);
      out += line;
    }
    out += "\n";
  }
  return out;
}

std::string FileFor(int n) {
  std::string path = "/tmp/TalkwrightBench" + std::to_string(n) + ".dlg";
  static std::vector<int> made;
  for (int m : made)
    if (m == n) return path;
  FILE* f = fopen(path.c_str(), "wb");
  std::string bytes = MakeFile(n);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  made.push_back(n);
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

void BM_Open(benchmark::State& state) {
  UseShippedProperties();
  std::string path = FileFor(static_cast<int>(state.range(0)));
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

void BM_PlainWrite(benchmark::State& state) {
  std::string bytes = MakeFile(static_cast<int>(state.range(0)));
  std::string path = "/tmp/TalkwrightBenchOut.dlg";
  for (auto _ : state) {
    CFile file;
    file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
  }
}

void BM_Save(benchmark::State& state) {
  UseShippedProperties();
  CTalkwrightDoc doc;
  doc.OnOpenDocument(FileFor(static_cast<int>(state.range(0))).c_str());
  std::string path = "/tmp/TalkwrightBenchOut.dlg";
  for (auto _ : state) {
    CFile file;
    file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
    file.Close();
  }
}

// The editor's save as it is: the temporary beside the file written through the
// archive, synced and renamed over the file. CPU time is what is compared with
// the plain write (the sync's wait on the disk is not CPU time).
void BM_SaveDocument(benchmark::State& state) {
  UseShippedProperties();
  CTalkwrightDoc doc;
  doc.OnOpenDocument(FileFor(static_cast<int>(state.range(0))).c_str());
  std::string path = "/tmp/TalkwrightBenchSaved.dlg";
  for (auto _ : state)
    if (!doc.OnSaveDocument(path.c_str())) state.SkipWithError("save failed");
}

// The file of range(0) nodes opened, in a frame of its own whose pane is a node
// view in the document's list (not filled yet); null (the run skipped) when the
// frame cannot be made.
CNodeView* OpenInFrame(benchmark::State& state, CTalkwrightDoc*& doc, CFrameWnd*& frame) {
  UseShippedProperties();
  doc = new CTalkwrightDoc;
  doc->OnOpenDocument(FileFor(static_cast<int>(state.range(0))).c_str());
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
void BM_FillTree(benchmark::State& state) {
  CTalkwrightDoc* doc = nullptr;
  CFrameWnd* frame = nullptr;
  CNodeView* view = OpenInFrame(state, doc, frame);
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
  for (auto _ : state) {
    CPrintInfo info;
    info.m_hPrinterDC = ::CreateDCA("PDF", "PDF", nullptr, nullptr);
    info.m_strOutput = "/tmp/TalkwrightBenchScript.pdf";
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

}  // namespace

BENCHMARK(BM_PrintScript)->ArgsProduct({{1000, 2000, 4000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTree)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndSplit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDocument)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
