// The recording-script view: the script sequence, Next and Previous under the
// speaker filter, the entry number, the speaker combo, and the printed script on
// the recording printer and through cairo to PDF.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "DialogInspection.h"
#include "TalkwrightTestApp.h"
#include "mfc/AfxDlg.h"
#include "script.h"
#include "scriptprops.h"
#include "win32/Printing.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// Start (Player) has A (Tobel, with child B of Vessa whose LongText is empty)
// and D (Tobel); C is Corro's under D.
const char kScript[] =
    "[Start]\nSpeaker=Player\nLongText=Hello there.\nNextNode=A\nNextNode=D\n"
    "[A]\nSpeaker=Tobel\nLongText=Welcome & well met.\nNextNode=B\n"
    "[B]\nSpeaker=Vessa\nLongText=\n"
    "[D]\nSpeaker=tobel\nLongText=Farewell.\nNextNode=C\n"  // Tobel to the game, in other letters
    "[C]\nSpeaker=Corro\nLongText=Go.\n";

class ScriptViewTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    win32::SetPrinterBackEnd(win32::PrinterBackEnd::Recorder);
    win32::CurrentPrinterSetup() = win32::PrinterSetup{};
    CTime::SetClock([] { return CTime(2026, 3, 4, 5, 6, 7).GetTime(); });
  }
  void TearDown() override {
    CTime::SetClock({});
    win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
    AppTest::TearDown();
  }

  // Opens text as the file name with the real node view and a script view made
  // beside it in the same frame, outside the document's views, as the
  // application does; the script view is made the active one.
  CScriptView* Open(const std::string& name, const std::string& text) {
    viewClass = RUNTIME_CLASS(CNodeView);
    if (!app && !Start()) return nullptr;
    WriteConversation(Path(name), text);
    if (!app->OpenDocumentFile(Path(name).c_str())) return nullptr;
    CMDIChildWnd* child = Main()->MDIGetActive();
    ActiveNodeView()->FillTree();
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CScriptView);
    auto* view = static_cast<CScriptView*>(child->CreateView(&context, 0xE903));
    if (!view) return nullptr;
    view->m_pDocument = ActiveDoc();
    ActiveDoc()->SetScriptView(view);
    view->OnInitialUpdate();
    child->SetActiveView(view);
    return view;
  }
  // The combo of the toolbar, holding "None" and the document's speakers.
  void MakeCombo(CTalkwrightDoc* doc) {
    bar = std::make_unique<CToolBar>();
    ASSERT_TRUE(bar->Create(Main()));
    combo = std::make_unique<CComboBox>();
    ASSERT_TRUE(combo->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 200, 100), bar.get(),
                              ID_SPEAKER_COMBO));
    combo->SetItemDataPtr(combo->AddString("None"), nullptr);
    for (int i = 0; i < doc->GetSpeakerCount(); ++i)
      combo->SetItemDataPtr(combo->AddString(doc->GetSpeaker(i)->GetName()), doc->GetSpeaker(i));
    combo->SetCurSel(0);
  }
  void Choose(int item) { ScriptedUser::Perform(bar->m_hWnd, user::Select(ID_SPEAKER_COMBO, item)); }
  CSpeaker* SpeakerNamed(const char* name) {
    for (int i = 0; i < ActiveDoc()->GetSpeakerCount(); ++i)
      if (ActiveDoc()->GetSpeaker(i)->GetName() == name) return ActiveDoc()->GetSpeaker(i);
    return nullptr;
  }
  void Command(UINT id) { Main()->SendMessage(WM_COMMAND, id, 0); }
  // Whether the shown view enables (and ticks) command id.
  CTestCmdUI State(UINT id) {
    CTestCmdUI state;
    state.m_nID = id;
    state.DoUpdate(Main(), FALSE);
    return state;
  }
  // Prints on the recording printer without the dialog; the pages printed.
  int PrintRecorded() {
    Command(ID_FILE_PRINT_DIRECT);
    return app->m_nLastPrintPages;
  }
  static std::vector<std::string> Texts(const win32::RecordedPage& page) {
    std::vector<std::string> out;
    for (const auto& run : page.runs) out.push_back(run.text);
    return out;
  }
  static const win32::RecordedRun* Run(const win32::RecordedPage& page, const std::string& text) {
    for (const auto& run : page.runs)
      if (run.text == text) return &run;
    return nullptr;
  }

  std::unique_ptr<CToolBar> bar;
  std::unique_ptr<CComboBox> combo;
};

TEST_F(ScriptViewTest, PrintedEntriesFollowTheFilterAndSpeaker) {
  CScriptView* view = Open("Quest.dlg", kScript);
  ASSERT_NE(view, nullptr);
  const std::string sound = Path("Quest");  // the path less its extension
  struct Case {
    bool displayAll;
    const char* speaker;  // null: none chosen
    std::vector<std::string> body;  // the page's runs between the title block and the footer
    size_t lines;         // separating lines
  } cases[] = {
      // Nothing is printed without a speaker unless every speaker is shown.
      {false, nullptr, {}, 0},
      {false, "Tobel",
       {"  1.", "Speaker: Tobel", "Node Name: A", "Sound File: " + sound + "/A.wav", "Long Text: Welcome & well met.",
        "  2.", "Speaker: tobel", "Node Name: D", "Sound File: " + sound + "/D.wav", "Long Text: Farewell."},
       0},
      {true, "Tobel",
       {"  1.", "Speaker: Tobel", "Node Name: A", "Sound File: " + sound + "/A.wav", "Long Text: Welcome & well met.",
        "---.", "Speaker: Vessa", "Node Name: B", "Sound File: None", "Long Text: None",
        "  2.", "Speaker: tobel", "Node Name: D", "Sound File: " + sound + "/D.wav", "Long Text: Farewell.",
        "---.", "Speaker: Corro", "Node Name: C", "Sound File: " + sound + "/C.wav", "Long Text: Go."},
       2},  // under B and C, the last of their branches; none under A or D, which have children
      {true, nullptr,
       {"---.", "Speaker: Tobel", "Node Name: A", "Sound File: " + sound + "/A.wav", "Long Text: Welcome & well met.",
        "---.", "Speaker: Vessa", "Node Name: B", "Sound File: None", "Long Text: None",
        "---.", "Speaker: tobel", "Node Name: D", "Sound File: " + sound + "/D.wav", "Long Text: Farewell.",
        "---.", "Speaker: Corro", "Node Name: C", "Sound File: " + sound + "/C.wav", "Long Text: Go."},
       2},
  };
  for (const Case& c : cases) {
    ActiveDoc()->m_bDisplayAllSpeakers = c.displayAll;
    view->SetCurrentSpeaker(c.speaker ? SpeakerNamed(c.speaker) : nullptr);
    ASSERT_EQ(PrintRecorded(), 1) << c.displayAll << (c.speaker ? c.speaker : "");
    const win32::RecordedPage& page = win32::RecordedPages().at(0);
    std::vector<std::string> texts = Texts(page);
    // Title block (three lines and the reader's block), body, then the footer.
    ASSERT_GE(texts.size(), 7u);
    std::vector<std::string> title(texts.begin(), texts.begin() + 6);
    EXPECT_EQ(title, (std::vector<std::string>{"Quest.dlg", c.speaker ? c.speaker : "All Speakers",
                                               "Printed 2026-03-04 05:06", "Reader:", "Date:", "Time: "}));
    std::vector<std::string> body(texts.begin() + 6, texts.end() - 1);
    // Empty runs are the blank lines after each long text.
    body.erase(std::remove(body.begin(), body.end(), ""), body.end());
    EXPECT_EQ(body, c.body) << c.displayAll << (c.speaker ? c.speaker : "");
    EXPECT_EQ(texts.back(), "Page 1");
    EXPECT_EQ(page.lines.size(), c.lines);
    // The first node is never printed.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Node Name: Start"), 0);
  }
  // The chosen speaker's entries are in the emphasis font, the others in the body font.
  ActiveDoc()->m_bDisplayAllSpeakers = true;
  view->SetCurrentSpeaker(SpeakerNamed("Tobel"));
  ASSERT_EQ(PrintRecorded(), 1);
  const win32::RecordedPage& page = win32::RecordedPages().at(0);
  const auto* own = Run(page, "  1.");
  const auto* other = Run(page, "---.");
  const auto* name = Run(page, "Node Name: A");
  ASSERT_TRUE(own && other && name);
  EXPECT_EQ(own->face, "Times New Roman");
  EXPECT_EQ(own->weight, FW_BOLD);
  EXPECT_EQ(own->height, 58);  // 14 points at 300 dots per inch
  EXPECT_EQ(other->weight, FW_NORMAL);
  EXPECT_EQ(other->height, 42);
  EXPECT_EQ(Run(page, "Speaker: Vessa")->weight, FW_NORMAL);
  EXPECT_EQ(name->weight, FW_NORMAL);  // the node name is always in the body font
  EXPECT_EQ(Run(page, "Long Text: Welcome & well met.")->weight, FW_BOLD);
}

// A speaker's section (a Controller line of Root names it) is the speaker, no
// line to say: neither the script shown, stepped through and counted, nor the
// one printed holds it, whoever is chosen, even where its Speaker line names the
// chosen speaker and it holds a text of its own (which no word count takes).
TEST_F(ScriptViewTest, SpeakersSectionsAreNoLinesOfTheScript) {
  const char kSpoken[] =
      "[Root]\nController=Tobel\nController=PLAYER\nConversation=Greet\n\n"
      "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nNextNode=Ask\n\n"
      "[Ask]\nSpeaker=Player\nLongText=Any work?\n\n"
      "[Tobel]\nSpeaker=Tobel\nLongText=I keep the inn.\n\n[PLAYER]\nSpeaker=Player\n";
  CScriptView* view = Open("Spoken.dlg", kSpoken);
  ASSERT_NE(view, nullptr);
  CTalkwrightDoc* doc = ActiveDoc();
  struct Case {
    bool displayAll;
    const char* speaker;  // null: none chosen
    std::vector<std::string> script;  // the nodes of the script, in order
    const char* words;  // Script Properties' word count of the speaker chosen
  } cases[] = {
      {false, nullptr, {"Greet", "Ask"}, "4"},
      {false, "Tobel", {"Greet"}, "2"},
      {false, "Player", {"Ask"}, "2"},
      {true, "Tobel", {"Greet", "Ask"}, "2"},
      {true, nullptr, {"Greet", "Ask"}, "4"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.speaker ? c.speaker : "none") + (c.displayAll ? " all" : "");
    doc->m_bDisplayAllSpeakers = c.displayAll;
    view->OnInitialUpdate();
    view->SetCurrentSpeaker(c.speaker ? SpeakerNamed(c.speaker) : nullptr);
    ASSERT_TRUE(!c.speaker || view->GetCurrentSpeaker()) << label;
    std::vector<std::string> shown;
    for (const CNode* node : view->GetScriptNodes()) shown.push_back(node->GetName().Std());
    EXPECT_EQ(shown, c.script) << label;
    // Next steps through the same entries, and stops after the last.
    std::vector<std::string> stepped;
    for (int i = 0; i < 6 && view->GetCurrentNode(); ++i) {
      if (!stepped.empty() && stepped.back() == view->GetCurrentNode()->GetName().Std()) break;
      stepped.push_back(view->GetCurrentNode()->GetName().Std());
      Command(ID_SCRIPT_NEXT);
    }
    EXPECT_EQ(stepped, c.script) << label;
    // The word count the Script Properties box shows on opening.
    std::string words;
    ScriptedUser::Queue(user::Do([&words](HWND h) { words = ControlText(h, CScriptPropertiesDialog::IDC_WORD_COUNT); }),
                        user::Click(IDOK));
    Command(ID_SCRIPT_PROPERTIES);
    EXPECT_EQ(words, c.words) << label;
    // Printed: no entry names a speaker's section.
    if (c.speaker || c.displayAll) {
      ASSERT_EQ(PrintRecorded(), 1) << label;
      const std::vector<std::string> texts = Texts(win32::RecordedPages().at(0));
      std::vector<std::string> printed;
      for (const std::string& t : texts)
        if (t.rfind("Node Name: ", 0) == 0) printed.push_back(t.substr(11));
      EXPECT_EQ(printed, c.script) << label;
    }
  }
}

TEST_F(ScriptViewTest, PagesBreakBetweenEntriesAndEachEntryPrintsOnce) {
  std::string file = "[Top]\n";
  const int total = 40;
  for (int i = 0; i < total; ++i) file += "NextNode=N" + std::to_string(i) + "\n";
  for (int i = 0; i < total; ++i) file += "[N" + std::to_string(i) + "]\nSpeaker=Tobel\nLongText=Line " + std::to_string(i) + ".\n";
  CScriptView* view = Open("Long.dlg", file);
  ASSERT_NE(view, nullptr);
  view->SetCurrentSpeaker(SpeakerNamed("Tobel"));
  int pages = PrintRecorded();
  ASSERT_GT(pages, 3);
  // Entries per full page, learnt from the first page.
  auto names = [](const win32::RecordedPage& page) {
    std::vector<std::string> out;
    for (const auto& run : page.runs)
      if (run.text.rfind("Node Name: ", 0) == 0) out.push_back(run.text.substr(11));
    return out;
  };
  std::vector<std::string> seen;
  for (const auto& page : win32::RecordedPages()) {
    std::vector<std::string> n = names(page);
    seen.insert(seen.end(), n.begin(), n.end());
    // The body stays above the footer.
    const win32::RecordedRun* footer = &page.runs.back();
    for (const auto& run : page.runs) EXPECT_LE(run.rect.bottom, footer->rect.bottom);
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(total));
  for (int i = 0; i < total; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], "N" + std::to_string(i));
  EXPECT_EQ(win32::RecordedPages().back().runs.back().text, "Page " + std::to_string(pages));
  const size_t perPage = names(win32::RecordedPages()[0]).size();

  // A script of one page's entries prints one page; two pages and one more entry print three.
  struct Case {
    size_t entries;
    int pages;
  } cases[] = {{perPage, 1}, {2 * perPage + 1, 3}, {3 * perPage, 3}};
  for (const Case& c : cases) {
    std::string shorter = "[Top]\n";
    for (size_t i = 0; i < c.entries; ++i) shorter += "NextNode=N" + std::to_string(i) + "\n";
    for (size_t i = 0; i < c.entries; ++i) shorter += "[N" + std::to_string(i) + "]\nSpeaker=Tobel\nLongText=Line " + std::to_string(i) + ".\n";
    view = Open("Short" + std::to_string(c.entries) + ".dlg", shorter);
    ASSERT_NE(view, nullptr);
    view->SetCurrentSpeaker(SpeakerNamed("Tobel"));
    EXPECT_EQ(PrintRecorded(), c.pages) << c.entries;
  }
}

TEST_F(ScriptViewTest, AnEntryTallerThanThePageGetsAPageOfItsOwnClippedToTheBody) {
  std::string words;
  for (int i = 0; i < 1500; ++i) words += "word ";
  std::string file = "[Top]\nNextNode=A\nNextNode=Huge\nNextNode=Z\n[A]\nSpeaker=Tobel\nLongText=Short.\n"
                     "[Huge]\nSpeaker=Tobel\nLongText=" + words + "\n[Z]\nSpeaker=Tobel\nLongText=After.\n";
  CScriptView* view = Open("Huge.dlg", file);
  ASSERT_NE(view, nullptr);
  view->SetCurrentSpeaker(SpeakerNamed("Tobel"));
  ASSERT_EQ(PrintRecorded(), 3);
  const auto& pages = win32::RecordedPages();
  EXPECT_TRUE(Run(pages[0], "Node Name: A"));
  ASSERT_TRUE(Run(pages[1], "Node Name: Huge"));
  EXPECT_TRUE(Run(pages[2], "Node Name: Z"));
  // The huge entry starts at the body's top and nothing of it runs into the footer.
  const int bodyTop = Run(pages[0], "  1.")->rect.top;
  EXPECT_EQ(Run(pages[1], "  2.")->rect.top, bodyTop);
  const int footerTop = pages[1].runs.back().rect.top;
  for (size_t i = 0; i + 1 < pages[1].runs.size(); ++i) {
    EXPECT_LE(pages[1].runs[i].rect.bottom, footerTop) << pages[1].runs[i].text;
  }
}

TEST_F(ScriptViewTest, NextAndPreviousFollowTheFilter) {
  CScriptView* view = Open("Steps.dlg", kScript);
  ASSERT_NE(view, nullptr);
  CTalkwrightDoc* doc = ActiveDoc();
  struct Case {
    bool displayAll;
    const char* speaker;
    int nexts;            // Next pressed this often after the entry number is recomputed
    const char* current;  // then the node shown
    int entry;
    bool next, previous;  // enabled
  } cases[] = {
      {false, nullptr, 0, "A", 1, true, true},    // Previous reaches the first node
      {false, nullptr, 3, "C", 4, false, true},
      {false, "Tobel", 0, "A", 1, true, false},   // Start is the Player's
      {false, "Tobel", 1, "D", 2, false, true},
      {false, "Vessa", 0, "B", 1, false, false},
      {true, "Tobel", 0, "A", 1, true, true},
      {true, "Tobel", 2, "D", 3, true, true},     // each Next counts one, whoever speaks
  };
  for (const Case& c : cases) {
    doc->m_bDisplayAllSpeakers = c.displayAll;
    view->OnInitialUpdate();  // no current node
    view->SetCurrentSpeaker(c.speaker ? SpeakerNamed(c.speaker) : nullptr);
    for (int i = 0; i < c.nexts; ++i) Command(ID_SCRIPT_NEXT);
    std::string label = std::string(c.speaker ? c.speaker : "none") + (c.displayAll ? " all " : " ") + std::to_string(c.nexts);
    ASSERT_NE(view->GetCurrentNode(), nullptr) << label;
    EXPECT_EQ(view->GetCurrentNode()->GetName(), c.current) << label;
    EXPECT_EQ(view->GetEntryNumber(), c.entry) << label;
    EXPECT_EQ(State(ID_SCRIPT_NEXT).m_bEnabled, c.next) << label;
    EXPECT_EQ(State(ID_SCRIPT_PREVIOUS).m_bEnabled, c.previous) << label;
  }
  // Previous from A reaches the first node.
  doc->m_bDisplayAllSpeakers = false;
  view->OnInitialUpdate();
  view->SetCurrentSpeaker(nullptr);  // A, entry 1
  Command(ID_SCRIPT_PREVIOUS);
  EXPECT_EQ(view->GetCurrentNode(), doc->GetNode(0));
  EXPECT_EQ(view->GetEntryNumber(), 0);
  // Display All and Include Recorded toggle their flags and show ticks.
  for (UINT id : {ID_DISPLAY_ALL, ID_INCLUDE_RECORDED}) {
    EXPECT_EQ(State(id).m_nCheck, 0);
    Command(id);
    EXPECT_EQ(State(id).m_nCheck, 1);
    EXPECT_TRUE(State(id).m_bEnabled);
  }
  EXPECT_TRUE(doc->m_bDisplayAllSpeakers);
  EXPECT_TRUE(doc->m_bIncludeRecorded);
}

TEST_F(ScriptViewTest, TheEntryNumberIsRecomputedOnComboChangeAndActivation) {
  CScriptView* view = Open("Number.dlg", kScript);
  ASSERT_NE(view, nullptr);
  CTalkwrightDoc* doc = ActiveDoc();
  MakeCombo(doc);
  // Activation (Open made the view active) starts at the first entry.
  ASSERT_NE(view->GetCurrentNode(), nullptr);
  EXPECT_EQ(view->GetCurrentNode()->GetName(), "A");
  EXPECT_TRUE(State(ID_SPEAKER_COMBO).m_bEnabled);
  Command(ID_SCRIPT_NEXT);
  Command(ID_SCRIPT_NEXT);  // D, entry 3 of every node
  EXPECT_EQ(view->GetEntryNumber(), 3);
  Choose(2);  // "None", Player, Tobel, ...: Tobel's D is entry 2
  EXPECT_EQ(view->GetCurrentSpeaker(), SpeakerNamed("Tobel"));
  EXPECT_EQ(view->GetCurrentNode()->GetName(), "D");
  EXPECT_EQ(view->GetEntryNumber(), 2);
  Choose(3);  // Vessa: D is not hers, so her first entry
  EXPECT_EQ(view->GetCurrentNode()->GetName(), "B");
  EXPECT_EQ(view->GetEntryNumber(), 1);
  Choose(0);
  EXPECT_EQ(view->GetCurrentSpeaker(), nullptr);
  EXPECT_EQ(view->GetEntryNumber(), 2);  // B is the second of every node
  // Going to the node view and back recomputes on activation.
  Command(ID_SCRIPT_NEXT);  // D, 3
  doc->m_bDisplayAllSpeakers = true;
  view->SetCurrentSpeaker(SpeakerNamed("Corro"));  // D stays: A counts 1, B and D are not Corro's
  EXPECT_EQ(view->GetCurrentNode()->GetName(), "D");
  EXPECT_EQ(view->GetEntryNumber(), 1);
  Command(ID_SCRIPT_PREVIOUS);
  EXPECT_EQ(view->GetCurrentNode()->GetName(), "B");
  EXPECT_EQ(view->GetEntryNumber(), 0);
  CMDIChildWnd* child = Main()->MDIGetActive();
  child->SetActiveView(ActiveDoc()->GetNodeView());
  child->SetActiveView(view);
  EXPECT_EQ(view->GetCurrentNode()->GetName(), "B");
  EXPECT_EQ(view->GetEntryNumber(), 1);
}

TEST_F(ScriptViewTest, ASpeakerRebuildClearsTheCurrentSpeaker) {
  CScriptView* view = Open("Rebuild.dlg", kScript);
  ASSERT_NE(view, nullptr);
  view->SetCurrentSpeaker(SpeakerNamed("Tobel"));
  Command(ID_SCRIPT_NEXT);
  ASSERT_EQ(view->GetCurrentNode()->GetName(), "D");
  ActiveDoc()->RebuildSpeakers();  // every speaker object is new
  EXPECT_EQ(view->GetCurrentSpeaker(), nullptr);
  EXPECT_EQ(view->GetEntryNumber(), 3);  // D among every node
  // A speaker the document no longer has is never taken.
  CSpeaker stranger;
  view->SetCurrentSpeaker(&stranger);
  EXPECT_EQ(view->GetCurrentSpeaker(), nullptr);
  // Printing after the rebuild says "All Speakers".
  ActiveDoc()->m_bDisplayAllSpeakers = true;
  ASSERT_EQ(PrintRecorded(), 1);
  EXPECT_TRUE(Run(win32::RecordedPages()[0], "All Speakers"));
}

TEST_F(ScriptViewTest, TheSoundFileKeepsDotsInFolderNames) {
  ASSERT_NE(Open("Plain.dlg", "[S]\nNextNode=Greet\n[Greet]\nSpeaker=Tobel // the innkeeper\nLongText=Hi.\n"), nullptr);
  // The recording's absolute path, as Verify Sound hands it to the player.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string cwd = here;
  struct Case {
    std::string path;
    std::string line;
  } cases[] = {
      {"/home/a.b/Quest.dlg", "Sound File: /home/a.b/Quest/Greet.wav"},
      {"/home/a.b/Quest", "Sound File: /home/a.b/Quest/Greet.wav"},
      {"/home/Side\\Quest.dlg", "Sound File: /home/Side\\Quest/Greet.wav"},
      // SoundFile=Q.v2.Greet: the game finds it in Q\v2\Greet.ogg.
      {"/home/Q.v2.dlg", "Sound File: /home/Q/v2/Greet.wav"},
      {"my.work/Quest.dlg", "Sound File: " + cwd + "/my.work/Quest/Greet.wav"},
      {"", "Sound File: " + cwd + "/Greet.wav"},
  };
  for (const Case& c : cases) {
    ActiveDoc()->SetPathName(c.path.c_str(), FALSE);
    ActiveDoc()->m_bDisplayAllSpeakers = true;
    ASSERT_EQ(PrintRecorded(), 1);
    EXPECT_TRUE(Run(win32::RecordedPages()[0], c.line)) << c.path;
    // The speaker as the game reads it, without the comment.
    EXPECT_TRUE(Run(win32::RecordedPages()[0], "Speaker: Tobel")) << c.path;
  }
}

TEST_F(ScriptViewTest, PrintingThroughCairoMakesAReadablePdf) {
  CScriptView* view = Open("Quest.dlg", kScript);
  ASSERT_NE(view, nullptr);
  view->SetCurrentSpeaker(SpeakerNamed("Tobel"));
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
  ScriptedUser::Queue(user::Print(Path("script.pdf")));
  Command(ID_FILE_PRINT);
  ASSERT_EQ(app->m_nLastPrintPages, 1);
  std::string cmd = "pdftotext -layout '" + Path("script.pdf") + "' '" + Path("script.txt") + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  std::string text = ReadFile(Path("script.txt"));
  for (const char* expected : {"Quest.dlg", "Reader:", "Printed 2026-03-04 05:06", "Speaker: Tobel", "Node Name: D",
                               "Long Text: Welcome & well met.", "Page 1"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  EXPECT_EQ(text.find("Node Name: B"), std::string::npos);
}

}  // namespace
}  // namespace twtest
