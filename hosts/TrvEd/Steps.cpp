#include "Steps.h"

#include "StepItems.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "Core/Class.h"
#include "Core/Command.h"
#include "Core/Disk.h"
#include "Core/DiskBox.h"
#include "Core/OutOfMemory.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Core/WinResources.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdMain.h"
#include "Editor/EdMainWindow.h"
#include "Editor/EdResources.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "View/EdRenderWindow.h"
#include "d3d8/FramePng.h"
#include "dinput7/ScriptedInput.h"
#include "textline/LineEnd.h"
#include "win32/CommCtrl.h"
#include "win32/FileSave.h"
#include "win32/PlayWords.h"
#include "win32/WinGdi.h"

namespace trved {

namespace user = win32::user;
using win32::ScriptedUser;
using win32::UserAction;

namespace {

// The New Workspace dialog's controls.
enum : int { kNewTitle = 1010, kNewUseRoot = 1105, kNewTexturesBrowse = 1013 };
// A drag moves the mouse in this many steps, one a pass.
constexpr int kDragSteps = 8;

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string Expand(std::string word, const StepContext& context) {
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"$SCRIPT_DIR", context.scriptDir},
                                    std::pair<std::string, std::string>{"$OUT", context.out}}) {
    for (size_t at = word.find(name); at != std::string::npos; at = word.find(name, at + value.size()))
      word.replace(at, name.size(), value);
  }
  return word;
}

// The render window's keys by name, as DIK scan codes.
bool DikOf(const std::string& name, uint8_t& dik) {
  static const std::map<std::string, uint8_t> kKeys = {
      {"Escape", DIK_ESCAPE}, {"Enter", DIK_RETURN}, {"Space", DIK_SPACE},
      {"Tab", DIK_TAB},       {"Backspace", DIK_BACK}, {"Up", DIK_UP},
      {"Down", DIK_DOWN},     {"Left", DIK_LEFT},    {"Right", DIK_RIGHT},
      {"Home", DIK_HOME},     {"End", DIK_END},      {"PageUp", DIK_PRIOR},
      {"PageDown", DIK_NEXT}, {"Insert", DIK_INSERT}, {"Delete", DIK_DELETE},
      {"Shift", DIK_LSHIFT},  {"Ctrl", DIK_LCONTROL}, {"Alt", DIK_LMENU},
      {"F1", DIK_F1},         {"F2", DIK_F2},        {"F3", DIK_F3},
      {"F4", DIK_F4},         {"F5", DIK_F5},        {"F6", DIK_F6},
      {"F7", DIK_F7},         {"F8", DIK_F8},        {"F9", DIK_F9},
      {"F10", DIK_F10},       {"F11", DIK_F11},      {"F12", DIK_F12},
      {"0", DIK_0},           {"1", DIK_1},          {"2", DIK_2},
      {"3", DIK_3},           {"4", DIK_4},          {"5", DIK_5},
      {"6", DIK_6},           {"7", DIK_7},          {"8", DIK_8},
      {"9", DIK_9}};
  auto it = kKeys.find(name);
  if (it != kKeys.end()) {
    dik = it->second;
    return true;
  }
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
    static const uint8_t kLetters[26] = {
        DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F,
        DIK_G, DIK_H, DIK_I, DIK_J, DIK_K, DIK_L,
        DIK_M, DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R,
        DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X,
        DIK_Y, DIK_Z};
    dik = kLetters[std::toupper(static_cast<unsigned char>(name[0])) - 'A'];
    return true;
  }
  return false;
}

// The device keys of a `key` step's name ("Ctrl+F6"): its modifiers, then the key.
std::vector<uint8_t> DiksOfKey(std::string name) {
  static const std::pair<const char*, uint8_t> kModifiers[] = {
      {"Ctrl+", DIK_LCONTROL}, {"Alt+", DIK_LMENU}, {"Shift+", DIK_LSHIFT}};
  std::vector<uint8_t> keys;
  for (bool more = true; more;) {
    more = false;
    for (const auto& [prefix, dik] : kModifiers)
      if (name.rfind(prefix, 0) == 0) {
        keys.push_back(dik);
        name.erase(0, std::strlen(prefix));
        more = true;
      }
  }
  uint8_t dik = 0;
  if (!DikOf(name, dik)) return {};
  keys.push_back(dik);
  return keys;
}

bool ButtonOf(const std::string& name, int& button) {
  static const char* const kNames[] = {"left", "right", "middle"};
  for (int i = 0; i < 3; ++i)
    if (SameText(name, kNames[i])) return button = i, true;
  return false;
}

bool NumberOf(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == 0 && std::isfinite(value);
}

TRV::WEdMainWindow* Main() {
  TRV::WEdMainWindow* main = TRV::ED_GetMainWindow();
  if (!main) throw StepFailure{"the studio has no main window"};
  return main;
}

TRV::ROrbWorkspaceFolder* Workspace() {
  TRV::ROrbWorkspaceFolder* workspace = TRV::ED_GetWorkspace();
  if (!workspace) throw StepFailure{"no workspace is open"};
  return workspace;
}

TRV::WEdRenderWindow* Render() {
  auto* render = TRV::ObjCast<TRV::WEdRenderWindow>(TRV::ED_GetRenderWindow());
  if (!render || !render->WindowGetHandle()) throw StepFailure{"there is no render window"};
  return render;
}

// The render window where it takes a person's input: it shows an entity and is
// not hidden. Else the step fails: without an entity the window takes no input at
// all, and a hidden window is no place a person can act in; `nothing` says what the
// step then does ("a drag moves nothing").
TRV::WEdRenderWindow* RenderTakingInput(const std::string& nothing) {
  TRV::WEdRenderWindow* render = Render();
  if (!render->RenderGetEntity())
    throw StepFailure{"the render window shows no entity, so " + nothing + " (an entity step shows one)"};
  if (!render->RenderIsShown())
    throw StepFailure{"the render window is hidden, so " + nothing + " (View > Render Window shows it)"};
  return render;
}

// Whether `top` shows, and shows a control `id` among its descendants (0: itself).
bool ShowsControl(HWND top, int id) {
  if (!top || !IsWindowVisible(top)) return false;
  if (id == 0) return true;
  struct Search {
    int id;
    bool found;
  } search{id, false};
  EnumChildWindows(
      top,
      [](HWND child, LPARAM data) {
        auto* s = reinterpret_cast<Search*>(data);
        s->found = GetDlgCtrlID(child) == s->id && IsWindowVisible(child);
        return s->found ? FALSE : TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The window a person acts in on control `id`: the active window when it shows the
// control, else the newest shown window that does. A box that closes gives the
// activation back to its owner, the main window, while the person goes on in the
// dialog they were using.
HWND WindowShowing(int id) {
  HWND active = GetActiveWindow();
  if (ShowsControl(active, id)) return active;
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumWindows(
      [](HWND top, LPARAM data) {
        auto* s = reinterpret_cast<Search*>(data);
        if (ShowsControl(top, s->id)) s->found = top;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found ? search.found : active;
}

HWND WindowOf(TRV::WWindow* window, const char* what) {
  if (!window || !window->WindowGetHandle()) throw StepFailure{std::string("there is no ") + what};
  return window->WindowGetHandle();
}

HWND WorkspaceTree() {
  HWND window = WindowOf(TRV::ED_GetWorkspaceWindow(), "workspace window");
  HWND tree = GetDlgItem(window, TRV::IDC_ED_WORKSPACE_TREE);
  if (!tree) throw StepFailure{"the workspace window has no tree"};
  return tree;
}

// The children below walk their list in one pass, as ItemAt does: taking a child
// by its index walks the list from its start each time.

void ListItem(TRV::ROrbTreeItem* item, int depth) {
  std::printf("%*s%s (%s)%s\n", depth * 2, "", item->OrbItemGetName(), item->GetClass()->GetName(),
              item->OrbItemGetModified() ? " *" : "");
  // Data blocks hang under their objects without names of their own.
  for (TRV::TDatTreeIter<TRV::ROrbTreeItem> child(item); child; ++child)
    if (*child->OrbItemGetName()) ListItem(*child, depth + 1);
}

// Saves every modified file under item; the names of those that would not save.
void SaveModified(TRV::ROrbTreeItem* item, std::string& failed) {
  if (auto* file = TRV::ObjCast<TRV::ROrbFile>(item)) {
    if (file->OrbItemGetModified() && !file->OrbFileSave())
      failed += std::string(failed.empty() ? "" : ", ") + *file->OrbItemGetFullName(false) + " (" +
                file->OrbFileGetSaveFailure() + ")";
    return;
  }
  for (TRV::TDatTreeIter<TRV::ROrbTreeItem> child(item); child; ++child) SaveModified(*child, failed);
}

TRV::ROrbBlueprintBase* FirstBlueprint(TRV::ROrbTreeItem* item) {
  if (auto* blueprint = TRV::ObjCast<TRV::ROrbBlueprintBase>(item)) return blueprint;
  for (TRV::TDatTreeIter<TRV::ROrbTreeItem> child(item); child; ++child)
    if (TRV::ROrbBlueprintBase* found = FirstBlueprint(*child)) return found;
  return nullptr;
}

// The render window's client area is the frame size the run writes.
void SizeRenderWindow() {
  auto* render = TRV::ObjCast<TRV::WEdRenderWindow>(TRV::ED_GetRenderWindow());
  if (!render || !render->WindowGetHandle()) return;
  HWND hwnd = render->WindowGetHandle();
  RECT rect{0, 0, 640, 480};
  AdjustWindowRectEx(&rect, GetWindowLongA(hwnd, GWL_STYLE), FALSE, GetWindowLongA(hwnd, GWL_EXSTYLE));
  SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Why the workspace file at `path` could not be opened, as far as the disk tells:
// ": it does not exist", ": it is a folder" and the like.
std::string WhyNoWorkspaceAt(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? ": it does not exist" : errno == ENOTDIR ? ": a folder on its way is a file" : ": " + std::string(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return ": it is a folder";
  if (!S_ISREG(st.st_mode)) return ": it is not a regular file";
  return ": it is no workspace the studio can read";
}

// Why an open or a new workspace that failed without a reason of its own did not
// go on: the workspace open before it is still open, as the person answered No to
// closing it with its unsaved changes. "" when it was closed.
std::string KeptWorkspace(TRV::ROrbWorkspaceFolder* before) {
  if (!before || TRV::ED_GetWorkspace() != before) return std::string();
  return std::string(": \"Close Workspace\" was answered No, and the workspace \"") + before->OrbItemGetName() +
         "\" stays open with its unsaved changes";
}

void MakeParentFolder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string parent = path.substr(0, slash);
  MakeParentFolder(parent);
  TRV::DISK_MakeFolder(parent.c_str());
}

// What a drag in the render window may move: its view's committed turn, pan and
// zoom.
struct ViewOfDrag {
  float rotation[3] = {};
  float pan[3] = {};
  static ViewOfDrag Of(const TRV::WEdRenderWindow* render) {
    ViewOfDrag view;
    for (int i = 0; i < 3; ++i) view.rotation[i] = render->mRotation[i];
    view.pan[0] = render->mPan.x;
    view.pan[1] = render->mPan.y;
    view.pan[2] = render->mPan.z;
    return view;
  }
  bool operator==(const ViewOfDrag& other) const {
    return std::equal(rotation, rotation + 3, other.rotation) && std::equal(pan, pan + 3, other.pan);
  }
};

// A dblclick step's words: ID ROW [COLUMN], a list control's row (-1: its empty
// space) and column (from 0; a list has at most 256).
struct ListClick {
  int id = 0, row = 0, column = 0;
};

bool ListClickOf(const std::vector<std::string>& w, ListClick& click) {
  if (w.size() < 2 || !win32::PlayNumberOf(w[0], click.id) || !win32::PlayNumberOf(w[1], click.row)) return false;
  if (w.size() == 3 && !win32::PlayNumberOf(w[2], click.column)) return false;
  return click.row >= -1 && click.column >= 0 && click.column < 256;
}

// The studio's own answers: to a box (text, choose, pick, folder), a popup menu, or
// a control of the dialog waiting (click ID, type ID TEXT).
bool StudioAnswer(const std::vector<std::string>& w) {
  return !w.empty() && (w[0] == "text" || w[0] == "choose" || w[0] == "pick" || w[0] == "folder" ||
                        w[0] == "menu" || w[0] == "click" || w[0] == "type");
}

// The words of `answer click ID` and `answer type ID TEXT` as the action they play
// on the dialog waiting; false (with why) when they are not sound.
bool DialogAnswerOf(const std::vector<std::string>& w, UserAction& action, std::string& why) {
  const bool type = w[0] == "type";
  if (w.size() != (type ? 3u : 2u)) return why = type ? "answer type ID TEXT" : "answer click ID", false;
  std::string rest = w[1];
  if (type) rest += " " + w[2];
  return win32::ParsePlayWord(w[0], rest, action, why) == win32::PlayWord::Parsed;
}

// `open PATH PATH ...`: several files chosen together in one open box, as a
// person selects them in its list; they are of one folder, as the box shows one.
// False (with why) when they are not.
bool OpenFilesOf(const std::vector<std::string>& w, UserAction& action, std::string& why) {
  std::string folder;
  std::vector<std::string> names;
  for (const std::string& path : w) {
    const size_t slash = path.rfind('/');
    const std::string in = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return why = "open PATH...: '" + path + "' names no file", false;
    if (!names.empty() && in != folder)
      return why = "open PATH...: the files chosen together are of one folder, not of " + folder + " and " + in, false;
    folder = in;
    names.push_back(name);
  }
  action = user::OpenFiles(folder, names);
  return true;
}

}  // namespace

bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& why) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size()) c = line[i++];
        word += c;
      }
      if (!closed) return why = "the quoted text is not closed", false;
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        return why = "a quoted text must end its word", false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(word);
  }
  return true;
}

double HoldPasses(double seconds, double fixedStep) {
  const double pass = fixedStep > 0 ? fixedStep : 1.0 / 30.0;
  return std::max(1.0, std::ceil(seconds / pass));
}

bool CheckStep(const Step& step, std::string& why, double fixedStep) {
  const std::vector<std::string>& w = step.words;
  std::string rest;
  for (size_t i = 0; i < w.size(); ++i) rest += (i ? " " : "") + w[i];
  UserAction action;
  // The shared words come first, except where a step of the studio takes the verb.
  bool studioAnswer = step.verb == "answer" && StudioAnswer(w);
  bool studioSave = step.verb == "save" && w.empty();
  if (step.verb == "open" && w.size() > 1) return OpenFilesOf(w, action, why);
  if (!studioAnswer && !studioSave && step.verb != "command") {
    switch (win32::ParsePlayWord(step.verb, rest, action, why)) {
      case win32::PlayWord::Parsed: return true;
      case win32::PlayWord::Bad: return false;
      case win32::PlayWord::Unknown: break;
    }
  }
  const StepKind* verb = nullptr;
  for (const StepKind& kind : StepKinds())
    if (kind.least >= 0 && step.verb == kind.verb) verb = &kind;
  if (!verb) return why = "unknown step '" + step.verb + "'", false;
  if (w.size() < size_t(verb->least) || w.size() > size_t(verb->most))
    return why = "'" + step.verb + "' takes " + std::to_string(verb->least) +
                 (verb->most != verb->least ? " to " + std::to_string(verb->most) : "") + " arguments", false;
  int n = 0;
  double seconds = 0;
  uint8_t dik = 0;
  if (step.verb == "workspace") {
    if (w[0] == "open" ? w.size() != 2 : w[0] == "new" ? w.size() < 3 : true)
      return why = "workspace open PATH | workspace new PATH TITLE [TEXTURES]", false;
  } else if (step.verb == "answer") {
    if (w[0] == "click" || w[0] == "type") return DialogAnswerOf(w, action, why);
    if (w.size() != 2)
      return why = "answer text T | choose N | pick ITEM | folder PATH | menu PATH | click ID | type ID TEXT", false;
    if (w[0] == "menu" && w[1].empty()) return why = "answer menu needs a menu path", false;
    // The input box takes no more: the rest would be dropped as the box drops keys,
    // and the command would go on with the text cut.
    if (w[0] == "text" && w[1].size() > TRV::WIN_INPUT_BOX_MAX_TEXT)
      return why = "answer text is longer than the " + std::to_string(TRV::WIN_INPUT_BOX_MAX_TEXT) +
                   " characters the input box takes",
             false;
    if (w[0] == "choose" && (!win32::PlayNumberOf(w[1], n) || n < 1)) return why = "choose needs an entry from 1", false;
  } else if (step.verb == "drag") {
    int dx = 0, dy = 0;
    if (!ButtonOf(w[0], n) || !win32::PlayNumberOf(w[1], dx) || !win32::PlayNumberOf(w[2], dy))
      return why = "drag left|right|middle DX DY", false;
    // A drag reaches no farther than across the screen.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (dx < -width || dx > width || dy < -height || dy > height)
      return why = "drag moves at most the screen's " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels",
             false;
  } else if (step.verb == "press" || step.verb == "hold") {
    if (!DikOf(w[0], dik)) return why = "unknown key '" + w[0] + "'", false;
    if (step.verb == "hold" && (!NumberOf(w[1], seconds) || seconds < 0 || seconds > 3600))
      return why = "hold needs seconds from 0 to 3600", false;
    if (step.verb == "hold" && HoldPasses(seconds, fixedStep) > kMaxHoldPasses)
      return why = "hold lasts at most " + std::to_string(static_cast<long>(kMaxHoldPasses)) +
                   " passes; with this fixed step at most " + std::to_string(kMaxHoldPasses * fixedStep) + " seconds",
             false;
  } else if (step.verb == "passes") {
    if (!win32::PlayNumberOf(w[0], n) || n < 0 || n > 100000) return why = "passes needs a count from 0 to 100000", false;
  } else if (step.verb == "dblclick") {
    ListClick click;
    if (!ListClickOf(w, click))
      return why = "dblclick ID ROW [COLUMN]: a list's row from 0 (-1: its empty space), a column from 0 to 255",
             false;
  } else if (step.verb == "command" || step.verb == "popup") {
    if (w[1].empty()) return why = step.verb + " needs a " + (step.verb == "command" ? "command line" : "menu path"), false;
    // Refused before the run starts: cut, the line would run another command.
    if (step.verb == "command")
      if (const char* refusal = TRV::REF_CommandLineRefusal(w[1].c_str())) return why = refusal, false;
  }
  return true;
}

bool ParseScript(const std::string& path, const StepContext& context, std::vector<Step>& steps, std::string& error) {
  // A script is a person's list of steps: a FIFO or device given in its place is
  // refused rather than waited on, and an outsized file is refused unread.
  std::string text;
  if (!win32::ReadRegularFile(path.c_str(), kMaxScriptBytes, text)) {
    const int why = errno;
    if (why == EFBIG)
      return error = "the script " + path + " is larger than the " + std::to_string(kMaxScriptBytes) +
                     " bytes a script may hold",
             false;
    if (why == EINVAL) return error = "the script " + path + " is not a regular file", false;
    return error = "cannot read the script " + path + ": " + std::strerror(why), false;
  }
  // Lines end as in every text file the system reads: LF, CR LF or a CR alone;
  // a byte-order mark an editor put at the start is not part of the first line.
  int number = 0;
  const char* end = text.data() + text.size();
  for (const char* p = text.data() + textline::ByteOrderMarkSize(text); p < end;) {
    const char* next;
    const std::string line(p, textline::LineEnd(p, end, &next));
    p = next;
    ++number;
    std::string where = path + ":" + std::to_string(number);
    std::vector<std::string> words;
    std::string why;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    if (!SplitWords(line, words, why)) return error = where + ": " + why, false;
    Step step{where, words[0], {}};
    for (size_t i = 1; i < words.size(); ++i) step.words.push_back(Expand(words[i], context));
    if (!CheckStep(step, why, context.fixedStep)) return error = where + ": " + why, false;
    steps.push_back(std::move(step));
  }
  return true;
}

void StepRunner::Fail(const std::string& why) {
  failed_ = true;
  error_ = (atEnd_ ? EndOfSteps() + ": " : current_ ? current_->where + ": " + current_->verb + ": " : std::string()) +
           why;
  parts_.clear();
  next_ = steps_.size();
}

void StepRunner::QueueAnswers() {
  for (UserAction& answer : answers_) ScriptedUser::Queue(std::move(answer));
  answers_.clear();
  answersWhere_.clear();
}

bool StepRunner::ConfirmExit() {
  TRV::WEdMainWindow* main = TRV::ED_GetMainWindow();
  if (!main || !main->MainHasUnsavedChanges()) return true;
  QueueAnswers();
  const bool yes = main->MainConfirmExit();
  if (size_t left = ScriptedUser::Pending()) {
    ScriptedUser::Reset();
    throw StepFailure{std::to_string(left) + " answer(s) were not asked for"};
  }
  return yes;
}

void StepRunner::Exited() {
  // The loop ends after this pass: the answers the step left and the steps after
  // it are settled now, as no later pass will look at them.
  const std::string at = current_ ? current_->where + ": " + current_->verb : std::string("the steps");
  quit_ = true;
  parts_.clear();
  wait_ = 0;
  checkAnswers_ = false;
  if (size_t left = ScriptedUser::Pending()) {
    ScriptedUser::Reset();
    Fail(std::to_string(left) + " answer(s) were not asked for");
  } else if (next_ < steps_.size()) {
    current_ = &steps_[next_];
    Fail("the studio has exited (File > Exit was confirmed at " + at + "), so no step after it can run");
  }
}

std::string StepRunner::EndOfSteps() const {
  // A script's steps are "FILE:LINE"; the short form's "command line".
  std::string where = steps_.empty() ? std::string() : steps_.back().where;
  const size_t colon = where.rfind(':');
  if (colon != std::string::npos && colon + 1 < where.size() &&
      where.find_first_not_of("0123456789", colon + 1) == std::string::npos)
    where.resize(colon);
  return where.empty() ? "the end of the steps" : where + ": the end of the steps";
}

std::string StepRunner::Interrupted() const {
  return current_ && (running_ || !over_) ? current_->where + ": " + current_->verb : std::string();
}

bool StepRunner::Tick() {
  const bool more = TickSteps();
  if (!more) {
    over_ = true;
    // An answer that no acting step after it took was meant for a box that never
    // came: checked here, where every way the steps end (the last step, its
    // passes run down, a quit) passes.
    if (!failed_ && !answers_.empty()) {
      failed_ = true;
      error_ = answersWhere_ + ": answer: " + std::to_string(answers_.size()) +
               " answer(s) were not asked for: no step after it raised a box";
      answers_.clear();
    }
  }
  return more;
}

bool StepRunner::StudioExited() const {
  const TRV::WEdMainWindow* main = TRV::ED_GetMainWindow();
  return exitConfirmed_ || (main && main->MainHasExited());
}

bool StepRunner::TickSteps() {
  if (failed_ || quit_) return false;
  if (wait_ > 0) {
    --wait_;
    return true;
  }
  if (checkAnswers_) {
    checkAnswers_ = false;
    if (size_t left = ScriptedUser::Pending()) {
      ScriptedUser::Reset();
      Fail(std::to_string(left) + " answer(s) were not asked for");
      return false;
    }
  }
  try {
    if (parts_.empty()) {
      if (next_ >= steps_.size()) {
        if (atEnd_) return false;
        // The end of the steps is the person's Exit: the changes it would drop are
        // asked about, and No keeps them where no step is left to save them.
        atEnd_ = true;
        if (!ConfirmExit())
          Fail("\"Confirm Exit\" was answered No, and no step is left: the unsaved changes in the workspace \"" +
               std::string(Workspace()->OrbItemGetName()) + "\" would be lost (save them, or answer yes)");
        return false;
      }
      current_ = &steps_[next_++];
      Expand(*current_);
      if (!answers_.empty() && answersWhere_.empty()) answersWhere_ = current_->where;
    }
    if (!parts_.empty()) {
      Part part = std::move(parts_.front());
      parts_.pop_front();
      running_ = true;
      part.run();
      running_ = false;
      wait_ = part.passesAfter;
      // Whatever step ended the studio (quit, File > Exit by its menu or a key, the
      // close box), no step after it runs.
      if (!quit_ && StudioExited()) Exited();
    }
  } catch (const StepFailure& failure) {
    running_ = false;
    Fail(failure.why);
  } catch (const win32::ScriptError& error) {
    running_ = false;
    Fail(error.what());
  } catch (const std::bad_alloc&) {
    // The step's own memory is unwound by now. The step fails by name, and the
    // studio reports the exhaustion as it reports any, which ends the run.
    Fail("Out of memory");
    TRV::MEM_OutOfMemory(current_ ? (current_->where + ": " + current_->verb).c_str() : "TrvEd");
  }
  if (failed_) return false;
  return !quit_ && (next_ < steps_.size() || !parts_.empty() || wait_ > 0 || !atEnd_);
}

void StepRunner::Expand(const Step& step) {
  const std::vector<std::string>& w = step.words;
  auto add = [this](std::function<void()> run, int passesAfter = 1) { parts_.push_back({std::move(run), passesAfter}); };
  // An acting step plays its answers; any left over once the passes after it ran
  // did not fit what happened.
  auto acting = [this](std::function<void()> act) {
    return [this, act] {
      act();
      checkAnswers_ = true;
    };
  };
  std::string rest;
  for (size_t i = 0; i < w.size(); ++i) rest += (i ? " " : "") + w[i];

  if (step.verb == "answer" && w.size() >= 2 && StudioAnswer(w)) {
    UserAction control;
    std::string why;
    if (w[0] == "click" || w[0] == "type") {
      if (DialogAnswerOf(w, control, why)) answers_.push_back(std::move(control));
    } else if (w[0] == "menu") {
      answers_.push_back(user::Menu(w[1]));
    } else if (w[0] == "text") {
      answers_.push_back(user::Type(TRV::IDC_WIN_INPUT_EDIT, w[1]));
      answers_.push_back(user::Click(IDOK));
    } else if (w[0] == "choose") {
      answers_.push_back(user::Select(TRV::IDC_WIN_SELECT_LIST, std::atoi(w[1].c_str()) - 1));
      answers_.push_back(user::Click(IDOK));
    } else if (w[0] == "folder") {
      answers_.push_back(user::Folder(w[1]));
    } else {
      std::string item = w[1];
      // The entry box shows the workspace as a tree: choose the item in it.
      answers_.push_back(user::Do([item](HWND box) {
        HWND tree = FindWindowExA(box, nullptr, WC_TREEVIEWA, nullptr);
        if (!tree) throw StepFailure{"the box waiting has no tree to pick '" + item + "' in"};
        ScriptedUser::Perform(box, user::SelectTree(GetDlgCtrlID(tree), TreePathNamed(tree, item)));
        ScriptedUser::Perform(box, user::Click(IDOK));
      }));
    }
    return;
  }
  if (step.verb == "save" && w.empty()) {
    // A save reads the blocks of a file not read yet, and one refused then is
    // said in a box, and a file another program changed is asked about first: the
    // answers given before the step take those boxes, and those no box took are
    // named at the step.
    add(acting([this] {
      QueueAnswers();
      std::string failed;
      {
        win32::FileSave::StaleTempBatch batch;  // each folder looked at once, not once per file
        SaveModified(Workspace(), failed);
      }
      if (!failed.empty()) throw StepFailure{"could not save " + failed};
      if (!Main()->WorkspaceSaveLayout() && *Main()->WorkspaceGetCloseFailure())
        throw StepFailure{std::string("could not save the layout in ") + Workspace()->OrbWorkspaceGetFileName() +
                          ": " + Main()->WorkspaceGetCloseFailure()};
    }));
    return;
  }
  if (step.verb == "open" && w.size() > 1) {
    UserAction action;
    std::string why;
    if (OpenFilesOf(w, action, why)) answers_.push_back(std::move(action));
    return;
  }
  if (step.verb != "command") {
    UserAction action;
    std::string why;
    if (win32::ParsePlayWord(step.verb, rest, action, why) == win32::PlayWord::Parsed) {
      bool answer = step.verb == "answer" || step.verb == "open" || step.verb == "save" || step.verb == "print" ||
                    step.verb == "cancel";
      if (answer) {
        answers_.push_back(std::move(action));
        return;
      }
      bool menu = step.verb == "menu";
      // A person's key reaches the focused window and, where that is the render
      // window, its input devices too, which its bindings read: the step plays
      // both. A key that left the render window focused (it closed or switched no
      // window) and that its bindings took no action for did nothing; a key to any
      // other window the window layer judges by what its messages told.
      std::vector<uint8_t> keys;
      if (step.verb == "key") keys = DiksOfKey(rest);
      auto taken = std::make_shared<std::optional<uint32_t>>();
      add(acting([this, action, menu, keys, taken] {
        QueueAnswers();
        HWND main = WindowOf(Main(), "main window");
        HWND target = menu ? nullptr : WindowShowing(action.id);
        auto* render = TRV::ObjCast<TRV::WEdRenderWindow>(TRV::ED_GetRenderWindow());
        const bool toRender = !keys.empty() && render && render->WindowGetHandle() &&
                              GetFocus() == render->WindowGetHandle();
        if (toRender) *taken = render->RenderGetInputsTaken();
        ScriptedUser::Perform(target ? target : main, action,
                              toRender ? ScriptedUser::KeyJudge::Caller : ScriptedUser::KeyJudge::Layer);
        if (!toRender) return;
        for (uint8_t dik : keys) dinput7::ScriptedInput::Key(dik, true);
        for (auto dik = keys.rbegin(); dik != keys.rend(); ++dik) dinput7::ScriptedInput::Key(*dik, false);
      }), keys.empty() ? 1 : 2);
      if (!keys.empty())
        add([taken, name = rest] {
          auto* render = TRV::ObjCast<TRV::WEdRenderWindow>(TRV::ED_GetRenderWindow());
          if (!taken->has_value() || !render || !render->WindowGetHandle() ||
              GetFocus() != render->WindowGetHandle() || render->RenderGetInputsTaken() != **taken)
            return;
          RenderTakingInput("a key does nothing");
          throw StepFailure{"the render window took no action for the key " + name + ": nothing bound to it ran"};
        }, 0);
      return;
    }
  }

  if (step.verb == "workspace") {
    if (w[0] == "open") {
      std::string path = w[1];
      add(acting([this, path] {
        QueueAnswers();
        TRV::ROrbWorkspaceFolder* const before = TRV::ED_GetWorkspace();
        if (!Main()->WorkspaceOpen(path.c_str())) {
          const std::string why = Main()->WorkspaceGetOpenFailure(), declined = Main()->WorkspaceGetOpenDeclined(),
                            kept = KeptWorkspace(before);
          throw StepFailure{"cannot open the workspace " + path +
                            (!why.empty()        ? ": " + why
                             : !declined.empty() ? ": " + declined
                             : !kept.empty()     ? kept
                                                 : WhyNoWorkspaceAt(path))};
        }
        SizeRenderWindow();
      }));
    } else {
      std::string path = w[1], title = w[2], textures = w.size() > 3 ? w[3] : "";
      add(acting([this, path, title, textures] {
        // As File > New Workspace: PATH typed into its save box, which asks before
        // a file that is there is replaced; the script's answers go, in order, to
        // that question and to the boxes after the New Workspace dialog, which the
        // step's own words answer.
        MakeParentFolder(path);
        ScriptedUser::Queue(user::SaveFile(path));
        QueueAnswers();
        const char* box = TRV::DISK_SaveBox(TRV::WEdMainWindow::kWorkspaceFilter, TRV::WEdMainWindow::kNewWorkspaceTitle,
                                            TRV::WEdMainWindow::kWorkspaceExtension,
                                            TRV::WEdMainWindow::kNewWorkspaceName);
        if (!box) throw StepFailure{"the New Workspace box was cancelled: no workspace was made at " + path};
        const std::string chosen = box;
        std::vector<UserAction> later = ScriptedUser::TakePending();
        ScriptedUser::Queue(user::Type(kNewTitle, title));
        if (!textures.empty())
          ScriptedUser::Queue(user::Click(kNewUseRoot), user::Click(kNewTexturesBrowse), user::Folder(textures));
        ScriptedUser::Queue(user::Click(IDOK));
        for (UserAction& answer : later) ScriptedUser::Queue(std::move(answer));
        TRV::ROrbWorkspaceFolder* const before = TRV::ED_GetWorkspace();
        if (!Main()->WorkspaceNew(chosen.c_str())) {
          const char* failure = Main()->WorkspaceGetOpenFailure();
          const std::string kept = KeptWorkspace(before);
          if ((!failure || !*failure) && !kept.empty()) throw StepFailure{"cannot make the workspace " + chosen + kept};
          const std::string why = failure && *failure ? std::string(failure) : win32::WhyNotSavable(chosen, false);
          throw StepFailure{"cannot make the workspace " + chosen + (why.empty() ? std::string() : ": " + why)};
        }
        SizeRenderWindow();
      }));
    }
  } else if (step.verb == "command") {
    std::string item = w[0], line = w[1];
    add(acting([this, item, line] {
      QueueAnswers();
      TRV::RObject* target = nullptr;
      if (item == "render") target = RenderTakingInput("its commands act on nothing");
      else target = ItemAt(item);
      if (!target) throw StepFailure{"there is no " + item};
      if (!target->ExecuteCommandf("%s", line.c_str())) {
        // A command of that name that did not run refused its words (their count,
        // a number its parameter cannot hold): the log line before says which.
        TRV::SRefCommandWords words;
        bool known = false;
        if (TRV::REF_SplitCommandLine(line.c_str(), words) > 0)
          for (TRV::RClass* c = target->GetClass(); c && !known; c = c->GetSuper())
            known = c->GetCommandNamed(words.words[0]) != nullptr;
        throw StepFailure{"the command '" + line + (known ? "' was refused (the log says why)" : "' was not recognized")};
      }
    }));
  } else if (step.verb == "popup") {
    std::string item = w[0], menu = w[1];
    add(acting([this, item, menu] {
      // Without its menu file the studio has no popup menus: say so, not what the
      // answers meant for the menu then find.
      if (!Main()->MainGetMenuRoot()) {
        char folder[PATH_MAX];
        throw StepFailure{std::string("the studio has no popup menus: its menu file TrvEd.mnu did not load from the "
                                      "working folder ") +
                          (getcwd(folder, sizeof folder) ? folder : "?") +
                          " (start TrvEd in its own folder, build/hosts, beside TrvEd.mnu)"};
      }
      HWND tree = WorkspaceTree();
      std::string path = TreePathOfItem(tree, item);
      // The menu asks whether the object may be changed, which reads its data when
      // it was never read: a block refused then is said in a box before the menu
      // shows, and the script's first answers go to it, as a person answers it.
      QueueAnswers();
      TRV::ROrbTreeItem* shown = nullptr;
      try {
        shown = ItemAt(item);
      } catch (const StepFailure&) {
        // One of the nodes a file groups its objects under: no object, no data.
      }
      if (auto* object = TRV::ObjCast<TRV::ROrbObject>(shown)) object->OrbObjGetDataRefusal();
      std::vector<UserAction> later = ScriptedUser::TakePending();
      ScriptedUser::Queue(user::Menu(menu));
      for (UserAction& answer : later) ScriptedUser::Queue(std::move(answer));
      ScriptedUser::Perform(GetParent(tree), user::RightClickTree(GetDlgCtrlID(tree), path));
    }));
  } else if (step.verb == "dblclick") {
    ListClick click;
    ListClickOf(w, click);
    add(acting([this, click] {
      QueueAnswers();
      HWND target = WindowShowing(click.id);
      if (!target) target = WindowOf(Main(), "main window");
      // The empty space of a list offers its menu or box, where a list has one.
      const size_t shown = ScriptedUser::History().size();
      ScriptedUser::Perform(target, user::DoubleClick(click.id, click.row, click.column));
      if (click.row == -1 && ScriptedUser::History().size() == shown)
        throw StepFailure{"the empty space of list " + std::to_string(click.id) +
                          " took no action for a double-click: no menu or box came"};
    }));
  } else if (step.verb == "tree") {
    std::string item = w[0];
    add(acting([this, item] {
      QueueAnswers();
      HWND tree = WorkspaceTree();
      ScriptedUser::Perform(GetParent(tree), user::SelectTree(GetDlgCtrlID(tree), TreePathOfItem(tree, item)));
    }));
  } else if (step.verb == "entity") {
    std::string name = w.empty() ? "" : w[0];
    add(acting([this, name] {
      QueueAnswers();
      auto* window = TRV::ObjCast<TRV::WEdEntityWindowBase>(TRV::ED_GetEntityWindow());
      if (!window) throw StepFailure{"there is no entity window"};
      TRV::ROrbBlueprintBase* blueprint = name.empty() ? FirstBlueprint(Workspace()) : BlueprintAt(name);
      if (!blueprint) throw StepFailure{"the workspace has no blueprint"};
      if (!window->EntitySetBlueprint(blueprint) || !window->EntityGetEntity())
        throw StepFailure{"the blueprint " + std::string(blueprint->OrbItemGetName()) + " makes no entity"};
      Render()->RenderShow(true);
      Render()->RenderRequestFrames();
    }), 2);
  } else if (step.verb == "drag") {
    int button = 0;
    ButtonOf(w[0], button);
    int dx = std::atoi(w[1].c_str()), dy = std::atoi(w[2].c_str());
    auto before = std::make_shared<ViewOfDrag>();
    // The input is the focused window's; its tracker ignores a button that was
    // held when it started, so the button goes down a pass later. A person's drag
    // starts inside the render window: the pointer goes to its centre first, and a
    // move the screen's edge would stop is refused before the button goes down.
    add([before, dx, dy] {
      TRV::WEdRenderWindow* render = RenderTakingInput("a drag moves nothing");
      HWND hwnd = render->WindowGetHandle();
      SetActiveWindow(hwnd);
      SetFocus(hwnd);
      RECT client{}, screen{};
      GetClientRect(hwnd, &client);
      POINT start{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
      ClientToScreen(hwnd, &start);
      GetClipCursor(&screen);
      const long toX = long(start.x) + dx, toY = long(start.y) + dy;
      if (toX < screen.left || toX >= screen.right || toY < screen.top || toY >= screen.bottom)
        throw StepFailure{"the pointer cannot move " + std::to_string(dx) + ", " + std::to_string(dy) +
                          ": from the render window's centre (" + std::to_string(start.x) + ", " +
                          std::to_string(start.y) + ") it would leave the screen (" + std::to_string(screen.left) +
                          ", " + std::to_string(screen.top) + ") to (" + std::to_string(screen.right - 1) + ", " +
                          std::to_string(screen.bottom - 1) + ")"};
      SetCursorPos(start.x, start.y);
      *before = ViewOfDrag::Of(render);
    });
    add([button] { dinput7::ScriptedInput::MouseButton(button, true); });
    for (int i = 0; i < kDragSteps; ++i) {
      int stepX = dx * (i + 1) / kDragSteps - dx * i / kDragSteps, stepY = dy * (i + 1) / kDragSteps - dy * i / kDragSteps;
      add([stepX, stepY] { dinput7::ScriptedInput::MouseMove(stepX, stepY); });
    }
    add([button] { dinput7::ScriptedInput::MouseButton(button, false); }, 2);
    if (dx != 0 || dy != 0)
      add([before, dx, dy, name = w[0]] {
        if (ViewOfDrag::Of(Render()) == *before)
          throw StepFailure{"the render window's view did not change: no binding of the " + name +
                            " button moves it by a drag of " + std::to_string(dx) + ", " + std::to_string(dy)};
      }, 0);
  } else if (step.verb == "press" || step.verb == "hold") {
    uint8_t dik = 0;
    DikOf(w[0], dik);
    // The check bounded the count, so it fits.
    const int passes = step.verb == "hold" ? static_cast<int>(HoldPasses(std::atof(w[1].c_str()), context_.fixedStep)) : 1;
    // The render window's key: the window judges it by what its bindings did, as
    // a person sees the view change or not.
    auto taken = std::make_shared<uint32_t>(0);
    add([taken] {
      TRV::WEdRenderWindow* render = RenderTakingInput("a key does nothing");
      HWND hwnd = render->WindowGetHandle();
      SetActiveWindow(hwnd);
      SetFocus(hwnd);
      *taken = render->RenderGetInputsTaken();
    });
    add([dik] { dinput7::ScriptedInput::Key(dik, true); }, passes);
    add([dik] { dinput7::ScriptedInput::Key(dik, false); }, 2);
    add([taken, key = w[0], held = step.verb == "hold" ? w[1] : std::string()] {
      if (Render()->RenderGetInputsTaken() == *taken)
        throw StepFailure{"the render window took no action for the key " + key + ": " +
                          (held.empty() ? std::string("nothing bound to it ran")
                                        : "nothing bound to it ran while it was held " + held + " seconds")};
    }, 0);
  } else if (step.verb == "passes") {
    add([] {}, std::atoi(w[0].c_str()));
  } else if (step.verb == "frame") {
    std::string path = w[0];
    add([] {
      TRV::WEdRenderWindow* render = Render();
      render->RenderRequestFrames();
      InvalidateRect(render->WindowGetHandle(), nullptr, FALSE);
    }, 2);
    add([asked = path] {
      // A file there in other letters is the one the frame replaces, as in the
      // save box: one file after, under the disk's spelling.
      const std::string path = win32::DiskSpelling(asked);
      TRV::WEdRenderWindow* render = Render();
      InvalidateRect(render->WindowGetHandle(), nullptr, FALSE);
      UpdateWindow(render->WindowGetHandle());
      // A folder without write bits is read-only for root too, as for the run's
      // other places.
      const size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
      const std::string unwritable = win32::WhyNotWritableFolder(folder, true);
      if (!unwritable.empty()) throw StepFailure{"cannot write the frame " + path + ": " + unwritable};
      MakeParentFolder(path);
      // A frame asked for by its path is written over a file there (no box asks in a
      // run), and the line says that one was replaced.
      struct stat there {};
      const bool replacing = lstat(path.c_str(), &there) == 0 && S_ISREG(there.st_mode);
      std::string why;
      if (!d3d8::SaveFramePng(render->D3DUWindowGetDevice(), path, &why))
        throw StepFailure{"cannot write the frame " + path + ": " + why};
      std::printf("frame: %s%s\n", path.c_str(), replacing ? " (it replaced the file that was there)" : "");
    });
  } else if (step.verb == "stats") {
    add([] { std::printf("stats: %s\n", RenderTakingInput("it has no statistics")->RenderGetStatsText()); });
  } else if (step.verb == "list") {
    std::string item = w.empty() ? "/" : w[0];
    add([item] { ListItem(ItemAt(item), 0); });
  } else if (step.verb == "dump") {
    add([] {
      // Whole, however long the workspace's title makes it.
      HWND main = WindowOf(Main(), "main window");
      std::string caption(size_t(std::max(GetWindowTextLengthA(main), 0)), '\0');
      caption.resize(size_t(std::max(GetWindowTextA(main, caption.data(), int(caption.size() + 1)), 0)));
      std::printf("caption: %s\n", caption.c_str());
      TRV::ROrbWorkspaceFolder* workspace = TRV::ED_GetWorkspace();
      std::printf("workspace: %s\n", workspace ? workspace->OrbWorkspaceGetFileName() : "none");
      auto* window = TRV::ObjCast<TRV::WEdEntityWindowBase>(TRV::ED_GetEntityWindow());
      TRV::ROrbBlueprintBase* blueprint = window ? window->EntityGetBlueprint() : nullptr;
      std::printf("entity: %s\n", blueprint ? blueprint->OrbItemGetName() : "none");
    });
  } else if (step.verb == "quit") {
    add([this] {
      // As File > Exit: on No the person stays, and the steps after go on.
      if (!ConfirmExit()) return;
      exitConfirmed_ = true;
      TRV::WIN_AppRequestQuit();
    }, 0);
  }
  std::fflush(stdout);
}

}  // namespace trved
