// The entity window's pages as the user works them: the process-channel list and
// the script chosen by hand, the selected channel with its frame-by-frame box and
// step buttons, agent mode, the agent's inputs and actions, and the immediate
// action.
#include "Editor/tests/EdEntityWindowFixture.h"

#include "Orb/OrbImageList.h"
#include "Orb/OrbObject.h"

using namespace entwintest;

namespace {

// Control ids on the pages. kFrameManual and kAgentEnable share a value, as do kNextFast and
// kInputsList; each pair is used on different pages, the scripts page and the agent pages.
constexpr int kScriptsList = 1096, kChannelText = 1173, kFrameText = 1172, kFrameManual = 1126;
constexpr int kPrev = 1170, kPrevFast = 1174, kNext = 1171, kNextFast = 1175;
constexpr int kAgentEnable = 1126, kAgentTabs = 1044, kInputsList = 1175, kActionsList = 1180;
constexpr int kImmediateText = 1194, kImmediateChange = 1192, kImmediateCall = 1193;

// What a select box showed while it was up.
struct SBoxSeen {
  // LB_GETCURSEL gives -1 when the box has no selection, so -2 is kept free to mean that no box
  // was raised at all.
  int preselected = -2;  // 0-based row, -1 none; -2: no box came
  std::vector<std::string> entries;
};

// Helpers to read and write the list views and controls of the entity window's pages, to answer a
// select box, and to set a channel's process directly.
class EntityPagesTest : public EntityWindowTest {
 protected:
  HWND ScriptsHwnd() { return ScriptsPage()->WindowGetHandle(); }
  HWND AgentHwnd() { return AgentPage()->WindowGetHandle(); }
  HWND InputsHwnd() { return AgentPage()->AgentGetInputsPage()->WindowGetHandle(); }
  HWND ActionsHwnd() { return AgentPage()->AgentGetActionsPage()->WindowGetHandle(); }
  // Tab 0 of the agent tabs is the inputs page; ShowActionsPage selects tab 1.
  void ShowInputsPage() {
    ShowAgentPage();
    ScriptedUser::Perform(AgentHwnd(), user::Select(kAgentTabs, 0));
  }
  void ShowActionsPage() {
    ShowAgentPage();
    ScriptedUser::Perform(AgentHwnd(), user::Select(kAgentTabs, 1));
  }

  static int Rows(HWND list) { return int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }
  // The row goes in wParam and the column in iSubItem. Text longer than 255 characters comes back
  // cut short.
  static std::string Cell(HWND list, int row, int column) {
    char buffer[256] = "";
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
    return buffer;
  }
  static std::vector<std::string> RowCells(HWND list, int row, int columns) {
    std::vector<std::string> cells;
    for (int c = 0; c < columns; ++c) cells.push_back(Cell(list, row, c));
    return cells;
  }
  // Writes straight into the control, bypassing the page, so a later pass shows whether the page
  // rewrote that cell.
  static void SetCell(HWND list, int row, int column, const char* text) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(row), LPARAM(&item));
  }
  // Reads the row's image index; rows without an image report -1 in the checks below.
  static int Image(HWND list, int row) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    SendMessageA(list, LVM_GETITEMA, 0, LPARAM(&item));
    return item.iImage;
  }
  static std::string Text(HWND page, int id) {
    char text[256] = "";
    GetDlgItemTextA(page, id, text, sizeof(text));
    return text;
  }
  static bool Checked(HWND page, int id) { return SendDlgItemMessageA(page, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

  // Plays `click` on `page` with `answers` queued for the select box it raises, and
  // notes what the box showed. Every answer must have been used.
  SBoxSeen Answer(HWND page, const win32::UserAction& click, const std::vector<win32::UserAction>& answers) {
    // With answers, a first queued action runs inside the box, recording its preselected row and
    // every entry. The answers follow in order.
    SBoxSeen seen;
    if (!answers.empty()) {
      ScriptedUser::Queue(user::Do([&](HWND box) {
        seen.preselected = int(SendDlgItemMessageA(box, IDC_WIN_SELECT_LIST, LB_GETCURSEL, 0, 0));
        const int count = int(SendDlgItemMessageA(box, IDC_WIN_SELECT_LIST, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
          char text[64];
          SendDlgItemMessageA(box, IDC_WIN_SELECT_LIST, LB_GETTEXT, WPARAM(i), LPARAM(text));
          seen.entries.push_back(text);
        }
      }));
      for (const win32::UserAction& answer : answers) ScriptedUser::Queue(answer);
    }
    // A box that comes without answers throws: no box must come then.
    EXPECT_NO_THROW(ScriptedUser::Perform(page, click)) << ScriptedUser::LastError();
    // An action still queued means the click raised no box or the box closed before using them
    // all.
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "answers left unused";
    return seen;
  }

  // Ends whatever `channel` of `entity` runs and starts `script` there (null: none).
  static IEntScriptProcess* Run(REntEntity* entity, uint32_t channel, const char* script, bool outgoing = false) {
    IEntScriptProcess* process = script ? entity->EntityGetScriptNamed(script)->EntScriptSpawnProcess(entity) : nullptr;
    IEntScriptProcess* old = entity->EntityGetProcess(channel, outgoing);
    entity->EntitySetProcess(channel, process, outgoing);
    delete old;
    return process;
  }
  // Out and Cur name the outgoing and the current process of a channel; an empty slot reads as ""
  // in the checks below.
  static std::string Out(REntEntity* entity, uint32_t channel) { return Name(entity->EntityGetProcess(channel, true)); }
  static std::string Cur(REntEntity* entity, uint32_t channel) {
    return Name(entity->EntityGetProcess(channel, false));
  }

  // A blueprint whose entities run a real agent compiled from `text`.
  ROrbBlueprint* MakeTalBlueprint(const char* name, const char* text, ROrbAgent** made = nullptr) {
    ROrbBlueprint* blueprint = MakeBlueprint(name, {{"walk", 32, 8}, {"run", 32, 8}});
    auto* brain = static_cast<ROrbAgent*>(ROrbAgent::StaticNew());
    brain->OrbItemSetParent(file);
    brain->OrbItemSetName(COrbRefString((std::string(name) + "Brain").c_str()));
    // A failed import is reported, but the blueprint is still returned.
    EXPECT_TRUE(brain->OrbAgentImportText(text, uint32_t(strlen(text)), name));
    Set(blueprint, "Agent", 0, brain);
    if (made) *made = brain;
    return blueprint;
  }
};

}  // namespace

// Only channels 0 to 63 get rows, even though the entity has more. The column widths are fixed
// shares of the list's width.
TEST_F(EntityPagesTest, TheProcessListShowsTheFirst64ChannelsWithTheirScriptsAndPositions) {
  Open();
  Window()->EntitySetBlueprint(MakeHero());
  HWND list = GetDlgItem(ScriptsHwnd(), kScriptsList);
  ASSERT_NE(list, nullptr);
  // The columns share the list's width; the styles are added.
  RECT rect;
  GetWindowRect(list, &rect);
  const float width = float(rect.right - rect.left);
  const float shares[] = {0.15f, 0.63f, 0.15f};
  // A 400-pixel list gives columns of 60, 252 and 60, each share cut to a whole number.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, c, 0), LRESULT(width * shares[c])) << c;
  const DWORD styles = DWORD(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  const DWORD wanted = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES;
  EXPECT_EQ(styles & wanted, wanted);

  REntEntity* hero = Entity();
  // Channel 0 blends from walk to run, channel 1 holds only a script blending out, and channel 70
  // lies past the rows.
  Run(hero, 0, "walk", true);
  Run(hero, 0, "run")->EntScriptProcessSetBlend(0.5f);
  Run(hero, 1, "walk", true);
  Run(hero, 2, "half")->EntScriptProcessSetFrame(15.0f);
  Run(hero, 3, "zero")->EntScriptProcessSetFrame(7.0f);  // no length: no share of it
  Run(hero, 63, "jump")->EntScriptProcessSetFrame(3.0f);
  Run(hero, 70, "walk");
  ASSERT_GT(hero->EntityGetProcessCount(), 64u);
  ASSERT_TRUE(Window()->EntityTick(0.0f));

  // A row with a current process shows the object class's image; a row with only an outgoing
  // process, or none, shows -1.
  const int object = int(ROrbObject::StaticGetClass()->OrbObjClassGetImageListIndex());
  const struct {
    int row;
    std::vector<std::string> cells;
    int image;
  } rows[] = {
      {0, {"0", "walk -> run", "0%"}, object},
      {1, {"1", "walk -> (no script)", ""}, -1},
      {2, {"2", "half", "50%"}, object},
      {3, {"3", "zero", "0%"}, object},
      {4, {"4", "(no script)", ""}, -1},
      {63, {"63", "jump", "75%"}, object},
  };
  // The time column is frame over length as a percent. Half at frame 15 gives 50% and later frame
  // 21 gives 70%, both fitting a length of 30; zero has no length and shows 0%.
  EXPECT_EQ(Rows(list), 64);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(RowCells(list, r.row, 3), r.cells);
    EXPECT_EQ(Image(list, r.row), r.image);
  }

  // Every pass writes only the cells whose text changed.
  SetCell(list, 2, 1, "scribbled");
  SetCell(list, 4, 0, "scribbled");
  hero->EntityGetProcess(2, false)->EntScriptProcessSetFrame(21.0f);
  Window()->EntityTick(0.0f);
  EXPECT_EQ(RowCells(list, 2, 3), (std::vector<std::string>{"2", "scribbled", "70%"}));
  EXPECT_EQ(Cell(list, 4, 0), "scribbled");
  // A change of script is a change, whatever the cell shows.
  Run(hero, 2, "walk");
  Window()->EntityTick(0.0f);
  EXPECT_EQ(Cell(list, 2, 1), "walk");
  // A full refresh writes every row.
  SetCell(list, 2, 1, "scribbled");
  // false asks for a full refresh, which rewrites every cell, including the untouched number in
  // row 4.
  ScriptsPage()->EntityListRefresh(false);
  EXPECT_EQ(Cell(list, 2, 1), "walk");
  EXPECT_EQ(Cell(list, 4, 0), "4");
  EXPECT_EQ(Rows(list), 64);
}

// Compares the pixels inside channel 0's script cell. "(no script)" is drawn, a script changes the
// picture, and clearing the channel brings the first picture back.
TEST_F(EntityPagesTest, TheListDrawsTheScriptOfAChannel) {
  Open();
  Window()->EntitySetBlueprint(MakeHero());
  HWND list = GetDlgItem(ScriptsHwnd(), kScriptsList);
  // What the screen shows inside the "Script" cell of channel 0.
  const auto cellImage = [&] {
    ScriptedUser::RunUntilIdle();
    // For LVM_GETSUBITEMRECT the subitem index goes in top and the rect kind in left; wParam 0 is
    // the row.
    RECT cell{LVIR_BOUNDS, 1, 0, 0};
    SendMessageA(list, LVM_GETSUBITEMRECT, 0, LPARAM(&cell));
    POINT origin{cell.left, cell.top};
    ClientToScreen(list, &origin);
    RECT frame;
    GetWindowRect(Hwnd(), &frame);
    const win32::Surface image = win32::ComposeWindow(Hwnd());
    std::vector<COLORREF> pixels;
    // The one-pixel edge is skipped so grid lines do not count as cell content.
    for (int y = 1; y < cell.bottom - cell.top - 1; ++y)
      for (int x = 1; x < cell.right - cell.left - 1; ++x)
        pixels.push_back(image.At(origin.x - frame.left + x, origin.y - frame.top + y));
    return pixels;
  };
  const std::vector<COLORREF> none = cellImage();
  ASSERT_FALSE(none.empty());
  // If every pixel matched the first, no text would be drawn in the cell.
  EXPECT_NE(std::count(none.begin(), none.end(), none.front()), std::ptrdiff_t(none.size())) << "a text is drawn";
  Run(Entity(), 0, "walk");
  Window()->EntityTick(0.0f);
  const std::vector<COLORREF> walking = cellImage();
  EXPECT_NE(walking, none);
  Run(Entity(), 0, nullptr);
  Window()->EntityTick(0.0f);
  EXPECT_EQ(cellImage(), none);
}

// A script picked in channel 2's script column starts at once on the hero, with blend 1 and frame
// 0, and on the mimicking sword. The proxied shield keeps its own process.
TEST_F(EntityPagesTest, AScriptChosenInTheScriptColumnStartsAtOnceAndMimicsFollow) {
  Open();
  Window()->EntitySetBlueprint(MakeHero());
  REntEntity* hero = Entity();
  REntEntity* sword = Child(0);   // mimics; knows walk and Spin
  REntEntity* shield = Child(1);  // a proxy: left alone
  Run(hero, 2, "walk", true);
  Run(hero, 2, "run")->EntScriptProcessSetBlend(0.5f);
  Run(sword, 2, "walk", true);
  Run(sword, 2, "Spin");
  IEntScriptProcess* shields = Run(shield, 2, "walk");
  HWND list = GetDlgItem(ScriptsHwnd(), kScriptsList);
  // The proxied shield's group joins the hero's: its walk is offered after the
  // hero's own.
  const std::vector<std::string> sorted{"half", "jump", "run", "walk", "walk", "zero"};
  const struct {
    const char* name;
    win32::UserAction click;
    std::vector<win32::UserAction> answers;
    int preselected;
    const char* cur;    // channel 2 of the hero afterwards
    const char* sword;  // and of the sword
  } steps[] = {
      {"walk", user::DoubleClick(kScriptsList, 2, 1), {user::Select(IDC_WIN_SELECT_LIST, 3), user::Click(IDOK)}, 2,
       "walk", "walk"},
      {"cancel", user::DoubleClick(kScriptsList, 2, 1), {user::Select(IDC_WIN_SELECT_LIST, 0), user::Click(IDCANCEL)},
       3, "walk", "walk"},
      // The sword has no run: its channel empties.
      {"right click", user::RightClick(kScriptsList, 2, 1), {user::Select(IDC_WIN_SELECT_LIST, 2), user::Click(IDOK)},
       3, "run", ""},
      {"walk again", user::DoubleClick(kScriptsList, 2, 1), {user::Select(IDC_WIN_SELECT_LIST, 3), user::Click(IDOK)},
       2, "walk", "walk"},
      {"no entry", user::DoubleClick(kScriptsList, 2, 1), {user::Click(IDC_WIN_SELECT_NONE), user::Click(IDOK)}, 3, "",
       ""},
      {"nothing to preselect", user::DoubleClick(kScriptsList, 2, 1),
       {user::Select(IDC_WIN_SELECT_LIST, 0), user::Click(IDOK)}, -1, "half", ""},
      // Other columns offer nothing.
      {"number column", user::DoubleClick(kScriptsList, 2, 0), {}, -2, "half", ""},
      {"time column", user::DoubleClick(kScriptsList, 2, 2), {}, -2, "half", ""},
      {"walk once more", user::DoubleClick(kScriptsList, 2, 1),
       {user::Select(IDC_WIN_SELECT_LIST, 3), user::Click(IDOK)}, 0, "walk", "walk"},
      {"Select None stops both", user::DoubleClick(kScriptsList, 2, 1),
       {user::Click(IDC_WIN_SELECT_NONE), user::Click(IDOK)}, 3, "", ""},
  };
  // The preselection is the current script's index in this list: run at 2 first, walk at 3 once
  // chosen, half at 0, and -1 for an empty channel. Columns 0 and 2 raise no box.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const SBoxSeen seen = Answer(ScriptsHwnd(), s.click, s.answers);
    EXPECT_EQ(seen.preselected, s.preselected);
    if (!s.answers.empty()) EXPECT_EQ(seen.entries, sorted);
    EXPECT_EQ(Cur(hero, 2), s.cur);
    // Nothing is left blending out, so the former script is replaced rather than faded.
    EXPECT_EQ(Out(hero, 2), "") << "nothing blends out";
    if (IEntScriptProcess* p = hero->EntityGetProcess(2, false)) {
      EXPECT_FLOAT_EQ(p->EntScriptProcessGetBlend(), 1.0f);
      EXPECT_FLOAT_EQ(p->EntScriptProcessGetFrame(), 0.0f);
    }
    EXPECT_EQ(Cur(sword, 2), s.sword);
    EXPECT_EQ(Out(sword, 2), "");
    // The shield keeps the very process it was given.
    EXPECT_EQ(shield->EntityGetProcess(2, false), shields);
    // The list is written at once, and the clicked channel is the selected one.
    EXPECT_EQ(Cell(list, 2, 1), *s.cur ? s.cur : "(no script)");
    EXPECT_EQ(ScriptsPage()->ScriptsGetSelected(), 2u);
    EXPECT_EQ(Text(ScriptsHwnd(), kChannelText), *s.cur ? std::string("2: ") + s.cur : "2: (no script)");
  }
  // A channel of the hero with no script, confirmed with nothing chosen: the
  // channel is emptied, and the sword's same channel with it.
  Run(sword, 4, "Spin");
  Run(hero, 4, "walk", true);
  const SBoxSeen seen = Answer(ScriptsHwnd(), user::DoubleClick(kScriptsList, 4, 1), {user::Click(IDOK)});
  EXPECT_EQ(seen.preselected, -1);
  EXPECT_EQ(Cur(hero, 4), "");
  EXPECT_EQ(Out(hero, 4), "") << "a box confirmed with no entry left the script blending out";
  EXPECT_EQ(Cur(sword, 4), "") << "a box confirmed with no entry left a mimic's script running";
  // A click elsewhere selects that channel, whatever the column.
  ScriptedUser::Perform(ScriptsHwnd(), user::Select(kScriptsList, 5));
  EXPECT_EQ(ScriptsPage()->ScriptsGetSelected(), 5u);
  EXPECT_EQ(Text(ScriptsHwnd(), kChannelText), "5: (no script)");
}

// Of three entries for two scripts, index 2 lies past the scripts and is ignored, while index 0
// maps to the array's first script, a;b.
TEST_F(EntityPagesTest, AnAnswerPastTheScriptsIsIgnored) {
  Open();
  // "a;b" shows as two entries, so the box offers three for two scripts.
  Window()->EntitySetBlueprint(MakeBlueprint("Odd", {{"c", 8, 8}, {"a;b", 8, 8}}));
  Run(Entity(), 0, "c");
  const SBoxSeen seen = Answer(ScriptsHwnd(), user::DoubleClick(kScriptsList, 0, 1),
                               {user::Select(IDC_WIN_SELECT_LIST, 2), user::Click(IDOK)});
  EXPECT_EQ(seen.entries, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(seen.preselected, 1) << "c is second in the array";
  EXPECT_EQ(Cur(Entity(), 0), "c");
  // Within the array the answer picks by position.
  Answer(ScriptsHwnd(), user::DoubleClick(kScriptsList, 0, 1), {user::Select(IDC_WIN_SELECT_LIST, 0), user::Click(IDOK)});
  EXPECT_EQ(Cur(Entity(), 0), "a;b");
}

// The channel text reads "channel: script" and the frame box holds a per-channel flag. The frame
// text "frame / length" appears only when the box is checked and the channel has a process.
TEST_F(EntityPagesTest, TheSelectedChannelShowsItsScriptFrameAndFrameByFrameBox) {
  Open();
  Window()->EntitySetBlueprint(MakeHero());
  Run(Entity(), 1, "walk")->EntScriptProcessSetFrame(3.5f);
  Run(Entity(), 63, "half");
  HWND page = ScriptsHwnd();
  // Before any click, channel 0 is the selected one.
  EXPECT_EQ(Text(page, kChannelText), "0: (no script)");
  const struct {
    const char* name;
    win32::UserAction action;
    uint32_t selected;
    const char* channelText;
    bool boxChecked;
    const char* frameText;
  } steps[] = {
      {"select 1", user::Select(kScriptsList, 1), 1, "1: walk", false, ""},
      {"hold 1", user::Check(kFrameManual, true), 1, "1: walk", true, "3.5 / 32.0"},
      {"select 4", user::Select(kScriptsList, 4), 4, "4: (no script)", false, ""},
      {"hold 4", user::Check(kFrameManual, true), 4, "4: (no script)", true, ""},
      {"back to 1", user::Select(kScriptsList, 1), 1, "1: walk", true, "3.5 / 32.0"},
      {"release 1", user::Check(kFrameManual, false), 1, "1: walk", false, ""},
      {"select 63", user::Select(kScriptsList, 63), 63, "63: half", false, ""},
  };
  // After holding 4 and releasing 1, only channel 4's flag remains, which the mask check after the
  // loop confirms.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    ScriptedUser::Perform(page, s.action);
    EXPECT_EQ(ScriptsPage()->ScriptsGetSelected(), s.selected);
    EXPECT_EQ(Text(page, kChannelText), s.channelText);
    EXPECT_EQ(Checked(page, kFrameManual), s.boxChecked);
    EXPECT_EQ(ScriptsPage()->ScriptsGetFrameManual(s.selected), s.boxChecked);
    EXPECT_EQ(Text(page, kFrameText), s.frameText);
  }
  // One bit per channel in a 64-bit mask, matching the 64 rows.
  EXPECT_EQ(ScriptsPage()->ScriptsGetFrameManualMask(), uint64_t(1) << 4);

  // "ProcessClick" selects by number, but only channels that have a row.
  const struct {
    int index;
    uint32_t selected;
  } clicks[] = {{64, 63}, {-1, 63}, {1000, 63}, {4, 4}, {0, 0}};
  // Indexes outside 0 to 63 (64, -1, 1000) leave channel 63 selected. The frame box shows the
  // selected channel's flag, set only on 4.
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.index);
    page = ScriptsHwnd();
    EXPECT_TRUE(ScriptsPage()->ExecuteCommandf("ProcessClick %d", c.index));
    EXPECT_EQ(ScriptsPage()->ScriptsGetSelected(), c.selected);
    EXPECT_EQ(Checked(page, kFrameManual), c.selected == 4);
    EXPECT_EQ(ScriptsPage()->ScriptsGetFrameManualMask(), uint64_t(1) << 4) << "no other flag is touched";
  }
}

TEST_F(EntityPagesTest, StepButtonsMoveTheSelectedChannelsFrame) {
  Open();
  // "vast": one second is far more than its whole length many times over.
  Window()->EntitySetBlueprint(MakeBlueprint("Stepper", {{"thirty", 30, 15}, {"empty", 0, 15}, {"vast", 3, 1e9f}}));
  // On "thirty" (length 30, 15 frames a fast step) steps take the whole frame and wrap. Back one
  // from 0.7 is 0 - 1 → 29; back fast from 5 is -10 → 20; forward one from 29.4 is 30 → 0; forward
  // fast from 20 is 35 → 5. A zero-length script never moves.
  const struct {
    const char* script;
    float from;
    int button;
    float to;
  } steps[] = {
      {"thirty", 0.7f, kPrev, 29},       {"thirty", 5, kPrevFast, 20},  {"thirty", 29.4f, kNext, 0},
      {"thirty", 20, kNextFast, 5},      {"thirty", 12.9f, kNext, 13},  {"thirty", 12.9f, kPrev, 11},
      {"thirty", 0, kPrevFast, 15},      {"empty", 3, kPrev, 3},        {"empty", 3, kNextFast, 3},
      {"empty", 3, kPrevFast, 3},        {"vast", 1, kPrevFast, 2},     {"vast", 1, kNextFast, 1},
  };
  // Each step starts a fresh process on channel 0 at the given frame.
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.script << " " << s.from << " " << s.button);
    IEntScriptProcess* process = Run(Entity(), 0, s.script);
    process->EntScriptProcessSetFrame(s.from);
    ScriptedUser::Perform(ScriptsHwnd(), user::Click(s.button));
    EXPECT_FLOAT_EQ(process->EntScriptProcessGetFrame(), s.to);
  }

  // Held, the frame stays where the buttons put it; released, the next pass moves on.
  IEntScriptProcess* process = Run(Entity(), 0, "thirty");
  process->EntScriptProcessSetFrame(9.0f);
  ScriptedUser::Perform(ScriptsHwnd(), user::Check(kFrameManual, true));
  ScriptedUser::Perform(ScriptsHwnd(), user::Click(kNext));
  EXPECT_EQ(Text(ScriptsHwnd(), kFrameText), "10.0 / 30.0");
  Window()->EntityTick(0.2f);
  EXPECT_FLOAT_EQ(process->EntScriptProcessGetFrame(), 10.0f);
  ScriptedUser::Perform(ScriptsHwnd(), user::Check(kFrameManual, false));
  ScriptedUser::Perform(ScriptsHwnd(), user::Click(kNext));
  EXPECT_FLOAT_EQ(process->EntScriptProcessGetFrame(), 11.0f);
  Window()->EntityTick(0.2f);
  EXPECT_FLOAT_EQ(process->EntScriptProcessGetFrame(), 14.0f);

  // A channel without a process, or past the entity's channels: nothing moves.
  ScriptsPage()->ScriptsSelect(1);
  ScriptedUser::Perform(ScriptsHwnd(), user::Click(kNext));
  ScriptsPage()->ScriptsSelect(40);
  ScriptedUser::Perform(ScriptsHwnd(), user::Click(kPrevFast));
  EXPECT_FLOAT_EQ(process->EntScriptProcessGetFrame(), 14.0f);
  EXPECT_EQ(Entity()->EntityGetProcess(1, false), nullptr);
}

// Switching agent mode on or off clears every current and outgoing process of the entity itself;
// its children's processes stay.
TEST_F(EntityPagesTest, AgentModeEitherWayEmptiesTheEntitysOwnChannels) {
  Open();
  ROrbBlueprint* hero = MakeHero();
  ROrbBlueprint* plain = MakeBlueprint("Plain", {{"walk", 32, 8}});
  Window()->EntitySetBlueprint(hero);
  ShowAgentPage();
  HWND page = AgentHwnd();
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kAgentEnable)));
  for (bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    // Processes are set up afresh each pass because the previous switch cleared them.
    Run(Entity(), 0, "walk", true);
    Run(Entity(), 0, "run");
    Run(Entity(), 5, "jump");
    IEntScriptProcess* sword = Run(Child(0), 0, "walk");
    IEntScriptProcess* shield = Run(Child(1), 0, "walk");
    ScriptedUser::Perform(page, user::Check(kAgentEnable, on));
    EXPECT_EQ(AgentPage()->AgentGetMode(), on);
    for (uint32_t i = 0; i < Entity()->EntityGetProcessCount(); ++i) {
      EXPECT_EQ(Entity()->EntityGetProcess(i, false), nullptr) << i;
      EXPECT_EQ(Entity()->EntityGetProcess(i, true), nullptr) << i;
    }
    EXPECT_EQ(Child(0)->EntityGetProcess(0, false), sword);
    EXPECT_EQ(Child(1)->EntityGetProcess(0, false), shield);
  }
  // A rebuild in agent mode comes back with agent mode off and empty channels.
  Agent()->channels[0].script = "walk";
  // The agent's channel choice lands on a tick, so channel 0 holds walk before the refresh.
  Window()->EntityTick(0.125f);
  ASSERT_EQ(Cur(Entity(), 0), "walk");
  // After the rebuild, agent mode is off, the box is unchecked and channel 0 is empty.
  ScriptedUser::Perform(Hwnd(), user::Click(1098));  // Refresh
  EXPECT_FALSE(AgentPage()->AgentGetMode());
  EXPECT_FALSE(Checked(page, kAgentEnable));
  EXPECT_EQ(Entity()->EntityGetProcess(0, false), nullptr);

  // Without an agent, or without an entity, there is nothing to switch.
  Window()->EntitySetBlueprint(plain);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kAgentEnable)));
  Window()->EntitySetBlueprint(nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kAgentEnable)));
  // With no entity, AgentSetMode(true) leaves the mode off.
  AgentPage()->AgentSetMode(true);
  EXPECT_FALSE(AgentPage()->AgentGetMode());
  Window()->EntitySetBlueprint(hero);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kAgentEnable)));
}

// Input rows show index, name and value and are rebuilt only when the agent's generation changes.
// A double or right click in the value column offers the input's values.
TEST_F(EntityPagesTest, InputsShowTheirValuesAndTakeTheOneChosen) {
  Open();
  Window()->EntitySetBlueprint(MakeHero());
  const auto input = [](const char* name, std::vector<std::string> values, const char* value, uint32_t flags) {
    auto made = std::make_unique<SScriptedInput>();
    made->name = name;
    made->values = std::move(values);
    made->value = value;
    made->flags = flags;
    return made;
  };
  CScriptedAgent* agent = Agent();
  // The value "angry" is none of the values verbatim. Per the rows and steps below, flag 2 shows
  // the name with "(L) " and gets no box, and flag 1 makes the input keep its value.
  agent->inputs.push_back(input("mood", {"calm", "Angry", "sad", "ANGRY"}, "angry", 0));
  agent->inputs.push_back(nullptr);
  agent->inputs.push_back(input("state", {"idle", "busy"}, "idle", 2));  // local
  agent->inputs.push_back(input("door", {"open", "shut"}, "shut", 1));   // locked
  agent->inputs.push_back(input("odd", {"x;y", "z"}, "z", 0));
  agent->inputs.push_back(input("none", {}, "", 0));
  HWND list = GetDlgItem(InputsHwnd(), kInputsList);
  // The generation is still at its starting value, so no rows exist yet.
  EXPECT_EQ(Rows(list), 0) << "the rows follow the agent's generation";
  agent->generation = 2;  // as a recompile does
  Window()->EntityTick(0.0f);
  ASSERT_EQ(Rows(list), 6);
  const std::vector<std::vector<std::string>> shown{{"0", "mood", "angry"},    {"1", "(no input)", "(no value)"},
                                                    {"2", "(L) state", "idle"}, {"3", "door", "shut"},
                                                    {"4", "odd", "z"},          {"5", "none", ""}};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(RowCells(list, r, 3), shown[size_t(r)]) << r;
  RECT rect;
  GetWindowRect(list, &rect);
  // The name column takes 39% of the list's width, cut to a whole number.
  EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), LRESULT(float(rect.right - rect.left) * 0.39f));

  ShowInputsPage();
  // The preselection ignores case: for "angry", "Angry" at 1 and "ANGRY" at 3 both match and 3
  // wins; once "sad" is taken it is 2.
  const struct {
    const char* name;
    win32::UserAction click;
    std::vector<win32::UserAction> answers;
    SBoxSeen seen;
    std::vector<std::string> offered;  // what the input was given, in all
    int row;
    const char* value;  // the row's value afterwards
  } steps[] = {
      // The preselection is the last value equal to the current one.
      {"sad", user::DoubleClick(kInputsList, 0, 2), {user::Select(IDC_WIN_SELECT_LIST, 2), user::Click(IDOK)},
       {3, {"calm", "Angry", "sad", "ANGRY"}}, {"sad"}, 0, "sad"},
      {"cancel", user::RightClick(kInputsList, 0, 2), {user::Select(IDC_WIN_SELECT_LIST, 0), user::Click(IDCANCEL)},
       {2, {"calm", "Angry", "sad", "ANGRY"}}, {"sad"}, 0, "sad"},
      {"no entry", user::DoubleClick(kInputsList, 0, 2), {user::Click(IDC_WIN_SELECT_NONE), user::Click(IDOK)},
       {2, {"calm", "Angry", "sad", "ANGRY"}}, {"sad"}, 0, "sad"},
      {"name column", user::DoubleClick(kInputsList, 0, 1), {}, {}, {"sad"}, 0, "sad"},
      {"no record", user::DoubleClick(kInputsList, 1, 2), {}, {}, {}, 1, "(no value)"},
      {"local", user::DoubleClick(kInputsList, 2, 2), {}, {}, {}, 2, "idle"},
      {"no values", user::DoubleClick(kInputsList, 5, 2), {}, {}, {}, 5, ""},
      // Refused: the list shows what the input holds.
      {"locked", user::DoubleClick(kInputsList, 3, 2), {user::Select(IDC_WIN_SELECT_LIST, 0), user::Click(IDOK)},
       {1, {"open", "shut"}}, {"open"}, 3, "shut"},
      // "x;y" shows as two entries: the third is past the values.
      {"past the values", user::DoubleClick(kInputsList, 4, 2), {user::Select(IDC_WIN_SELECT_LIST, 2), user::Click(IDOK)},
       {1, {"x", "y", "z"}}, {}, 4, "z"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    SScriptedInput* target = agent->inputs[size_t(s.row)].get();
    const SBoxSeen seen = Answer(InputsHwnd(), s.click, s.answers);
    // With no answers queued no box may appear, so -2 is expected whatever the step says.
    EXPECT_EQ(seen.preselected, s.answers.empty() ? -2 : s.seen.preselected);
    EXPECT_EQ(seen.entries, s.seen.entries);
    // offered gathers every value the page handed the input; the null record has none to compare.
    if (target) EXPECT_EQ(target->offered, s.offered);
    EXPECT_EQ(Cell(list, s.row, 2), s.value);
  }

  // Values follow the agent every pass; rows are not rebuilt for that.
  SetCell(list, 0, 1, "scribbled");
  // The new value shows on the next pass while the scribbled name stays, since rows are not
  // rebuilt.
  agent->inputs[0]->value = "calm";
  Window()->EntityTick(0.0f);
  EXPECT_EQ(Cell(list, 0, 2), "calm");
  EXPECT_EQ(Cell(list, 0, 1), "scribbled");
  // Dropping the last input and raising the generation rebuilds: five rows, with the name written
  // back.
  agent->inputs.pop_back();
  agent->generation = 3;
  Window()->EntityTick(0.0f);
  EXPECT_EQ(Rows(list), 5);
  EXPECT_EQ(Cell(list, 0, 1), "mood");
}

// A real agent compiled from text: the inputs and actions lists follow it, a click on an action's
// name runs it, and the immediate action runs typed text.
TEST_F(EntityPagesTest, ActionsRunOnDoubleClickAndListsFollowARecompile) {
  Open();
  ROrbAgent* brain = nullptr;
  const char* text =
      "channels { body; } inputs { mood = calm, angry; .state = idle, busy; }\n"
      "action Go set body script \"walk\";\n"
      "action Halt set body script \"run\";\n";
  // The leading dot on ".state" shows as the "(L) " prefix in row 1.
  Window()->EntitySetBlueprint(MakeTalBlueprint("Tal", text, &brain));
  IEntAgent* agent = Entity()->EntityGetAgent();
  ASSERT_NE(agent, nullptr);
  HWND inputs = GetDlgItem(InputsHwnd(), kInputsList);
  HWND actions = GetDlgItem(ActionsHwnd(), kActionsList);
  EXPECT_EQ(RowCells(inputs, 1, 3), (std::vector<std::string>{"1", "(L) state", "idle"}));
  ASSERT_EQ(Rows(actions), 2);
  EXPECT_EQ(RowCells(actions, 0, 2), (std::vector<std::string>{"0", "Go"}));
  EXPECT_EQ(RowCells(actions, 1, 2), (std::vector<std::string>{"1", "Halt"}));

  ShowActionsPage();
  // The script name that the agent's first channel, body, now plays.
  const auto body = [&] { return std::string(agent->EntAgentGetChannel(0)->EntAgentChannelGetScriptName()); };
  const struct {
    win32::UserAction click;
    const char* script;
  } clicks[] = {
      {user::DoubleClick(kActionsList, 0, 1), "walk"},
      {user::DoubleClick(kActionsList, 1, 0), ""},  // the number column runs nothing
      {user::RightClick(kActionsList, 1, 1), "run"},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.click.Describe());
    agent->EntAgentTick(0.1f);  // the last action's claim on the channel runs out
    ScriptedUser::Perform(ActionsHwnd(), c.click);
    EXPECT_EQ(body(), c.script);
  }

  // The immediate action runs the typed text on the agent.
  ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "set body script \"jog\";"), user::Click(IDOK));
  // The queued typing and OK answer the input box that "Change" raises; the stored text then shows
  // on the page.
  ScriptedUser::Perform(ActionsHwnd(), user::Click(kImmediateChange));
  EXPECT_EQ(Text(ActionsHwnd(), kImmediateText), "set body script \"jog\";");
  agent->EntAgentTick(0.1f);
  ScriptedUser::Perform(ActionsHwnd(), user::Click(kImmediateCall));
  EXPECT_EQ(body(), "jog");

  // A recompile rebuilds both lists at the next pass, not before.
  const char* more =
      "channels { body; } inputs { mood = calm, angry; .state = idle, busy; speed = slow, fast; }\n"
      "action Go set body script \"walk\";\n"
      "action Halt set body script \"run\";\n"
      "action Sprint set body script \"dash\";\n";
  // The new text adds an input and an action, but both lists keep two rows until the next
  // EntityTick.
  ASSERT_TRUE(brain->OrbAgentImportText(more, uint32_t(strlen(more)), "Tal"));
  EXPECT_EQ(Rows(inputs), 2);
  EXPECT_EQ(Rows(actions), 2);
  Window()->EntityTick(0.0f);
  EXPECT_EQ(RowCells(inputs, 2, 3), (std::vector<std::string>{"2", "speed", "slow"}));
  EXPECT_EQ(RowCells(actions, 2, 2), (std::vector<std::string>{"2", "Sprint"}));
  agent->EntAgentTick(0.1f);
  ScriptedUser::Perform(ActionsHwnd(), user::DoubleClick(kActionsList, 2, 1));
  EXPECT_EQ(body(), "dash");
}

// "Change" stores the typed text only on OK, and "Call" runs the stored text, or nothing when it
// is empty. Without an agent, neither opens a box or runs anything.
TEST_F(EntityPagesTest, TheImmediateActionRunsOnlyWithTextAndAnAgent) {
  Open();
  ROrbBlueprint* hero = MakeHero();
  ROrbBlueprint* plain = MakeBlueprint("Plain", {{"walk", 32, 8}});
  Window()->EntitySetBlueprint(hero);
  ShowActionsPage();
  HWND page = ActionsHwnd();
  const struct {
    const char* name;
    std::vector<win32::UserAction> box;  // answers to the input box of "Change"
    const char* text;                    // the stored text afterwards
    std::vector<std::string> run;        // what "Call" then ran, in all
  } steps[] = {
      {"nothing typed yet", {}, "", {}},
      {"typed", {user::Type(IDC_WIN_INPUT_EDIT, "call Go;"), user::Click(IDOK)}, "call Go;", {"call Go;"}},
      {"cancel keeps it", {user::Type(IDC_WIN_INPUT_EDIT, "junk"), user::Click(IDCANCEL)}, "call Go;",
       {"call Go;", "call Go;"}},
      {"emptied", {user::Type(IDC_WIN_INPUT_EDIT, ""), user::Key(VK_DELETE), user::Click(IDOK)}, "", {"call Go;", "call Go;"}},
  };
  // run lists every text Call has run so far, so an unchanged list means Call ran nothing.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (!s.box.empty()) {
      for (const win32::UserAction& a : s.box) ScriptedUser::Queue(a);
      ScriptedUser::Perform(page, user::Click(kImmediateChange));
      EXPECT_EQ(ScriptedUser::Pending(), 0u);
    }
    EXPECT_STREQ(AgentPage()->AgentGetActionsPage()->ActionsGetImmediateText(), s.text);
    EXPECT_EQ(Text(page, kImmediateText), s.text);
    // After cancel, Call runs "call Go;" again; after emptying, it adds nothing.
    ScriptedUser::Perform(page, user::Click(kImmediateCall));
    EXPECT_EQ(Agent()->immediate, s.run);
  }
  // Without an agent no box comes and nothing runs.
  ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "call Go;"), user::Click(IDOK));
  // Stores "call Go;" while the hero's agent is still there.
  ScriptedUser::Perform(page, user::Click(kImmediateChange));
  Window()->EntitySetBlueprint(plain);
  // Nothing is queued now, so a box raised by Change would throw.
  EXPECT_NO_THROW(ScriptedUser::Perform(page, user::Click(kImmediateChange)));
  EXPECT_NO_THROW(ScriptedUser::Perform(page, user::Click(kImmediateCall)));
  EXPECT_STREQ(AgentPage()->AgentGetActionsPage()->ActionsGetImmediateText(), "call Go;");
  // Enter and Escape in the page leave the window and its pages up.
  ScriptedUser::Perform(page, user::Key(VK_RETURN));
  // Neither key may close the page or the entity window.
  ScriptedUser::Perform(page, user::Key(VK_ESCAPE));
  EXPECT_TRUE(IsWindow(page) && IsWindowVisible(page));
  EXPECT_TRUE(IsWindowVisible(Hwnd()));
}

// After the entity is deleted, the page holds no entity. A refresh keeps 64 process rows, all "(no
// script)", empties the other lists, and leaves every handler doing nothing.
TEST_F(EntityPagesTest, AnEntityDeletedElsewhereLeavesEmptyListsAndInertHandlers) {
  Open();
  Window()->EntitySetBlueprint(MakeTalBlueprint("Tal", "channels { body; } inputs { mood = calm; } action Go set body script \"walk\";"));
  Run(Entity(), 0, "walk");
  ScriptsPage()->ScriptsSetFrameManual(0, true);
  HWND processes = GetDlgItem(ScriptsHwnd(), kScriptsList);
  HWND inputs = GetDlgItem(InputsHwnd(), kInputsList);
  HWND actions = GetDlgItem(ActionsHwnd(), kActionsList);
  Window()->EntityTick(0.0f);
  ASSERT_EQ(Cell(processes, 0, 1), "walk");
  ASSERT_EQ(Rows(inputs), 1);
  ASSERT_EQ(Rows(actions), 1);

  delete Entity();
  ASSERT_EQ(ScriptsPage()->EntityPageGetEntity(), nullptr);
  ScriptsPage()->EntityListRefresh(true);
  AgentPage()->EntityInputsRefresh(true);
  AgentPage()->EntityActionsRefresh(true);
  EXPECT_EQ(Cell(processes, 0, 1), "(no script)");
  EXPECT_EQ(Rows(processes), 64);
  EXPECT_EQ(Rows(inputs), 0);
  EXPECT_EQ(Rows(actions), 0);
  // Nothing is offered, stepped or run.
  Answer(ScriptsHwnd(), user::DoubleClick(kScriptsList, 0, 1), {});
  // With no entity, Next moves nothing, and the selection update shows channel 0 with no script
  // and no frame text.
  ScriptedUser::Perform(ScriptsHwnd(), user::Click(kNext));
  ScriptsPage()->ScriptsUpdateSelection();
  EXPECT_EQ(Text(ScriptsHwnd(), kChannelText), "0: (no script)");
  EXPECT_EQ(Text(ScriptsHwnd(), kFrameText), "");
  ShowActionsPage();
  Answer(ActionsHwnd(), user::Click(kImmediateChange), {});
  // Agent mode cannot be turned on without an entity.
  AgentPage()->AgentSetMode(true);
  EXPECT_FALSE(AgentPage()->AgentGetMode());
}

// An agent without a "Default" action plays nothing in agent mode: the Agent page
// says so while the entity's agent lacks it, and says nothing for an agent that has
// it or an entity without agent. What the agent plays is not changed by it.
TEST_F(EntityPagesTest, AnAgentWithoutDefaultIsSaidOnTheAgentPage) {
  // Shown only while the entity's agent lacks "Default", rechecked each pass after a reimport; the
  // body channel plays walk only while Default exists.
  constexpr int kNoDefault = 1195;
  Open();
  ROrbAgent* brain = nullptr;
  const char* without = "channels { body; } inputs { mood = calm; } action Go set body script \"walk\";";
  const char* with = "channels { body; } inputs { mood = calm; } action Default set body script \"walk\";";
  Window()->EntitySetBlueprint(MakeTalBlueprint("Tal", without, &brain));
  ShowAgentPage();
  HWND line = GetDlgItem(AgentHwnd(), kNoDefault);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(Text(AgentHwnd(), kNoDefault), "No \"Default\" action: in agent mode this agent plays nothing");
  // The click turns agent mode on, so the passes below run the agent.
  ScriptedUser::Perform(AgentHwnd(), user::Click(kAgentEnable));
  ASSERT_TRUE(AgentPage()->AgentGetMode());
  const struct {
    const char* what;
    const char* text;  // imported into the agent before the pass; null: none
    bool said;
    const char* plays;  // the body channel's script after a pass in agent mode
  } steps[] = {
      {"without Default", nullptr, true, ""},
      {"Default imported", with, false, "walk"},
      {"Default taken away again", without, true, ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.text) ASSERT_TRUE(brain->OrbAgentImportText(s.text, uint32_t(strlen(s.text)), "Tal"));
    Window()->EntityTick(0.1f);
    EXPECT_EQ(IsWindowVisible(line) != FALSE, s.said);
    EXPECT_EQ(AgentPage()->AgentLacksDefault(), s.said);
    IEntAgent* agent = Entity()->EntityGetAgent();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(std::string(agent->EntAgentGetChannel(0)->EntAgentChannelGetScriptName()), s.plays);
  }
  // An entity without agent: nothing to say.
  Window()->EntitySetBlueprint(MakeBlueprint("Plain", {{"walk", 32, 8}}));
  // A blueprint without agent hides the line at once, with no tick needed.
  EXPECT_FALSE(IsWindowVisible(line));
}
