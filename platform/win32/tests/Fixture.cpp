/*
 * Windows of the "Recorder" class append "name:MESSAGE" strings to a shared log for each message
 * in a fixed table, and LogOf reads back one window's entries. A "Host" window turns each
 * WM_COMMAND from a control and each WM_NOTIFY into a Note, decoding list-view and tree-view
 * fields, and answers a WM_NOTIFY with the first matching value in NotifyAnswers. MakeHost clears
 * both the notes and the answers, so answers must be set after it. Nothing here clears the log.
 */
#include "Fixture.h"

#include <map>

namespace win32test {

namespace {

// Only messages in this table are logged; every other message goes to DefWindowProcA unrecorded.
const std::map<UINT, const char*>& Names() {
  static const std::map<UINT, const char*> names = {
      {WM_NCCREATE, "WM_NCCREATE"}, {WM_CREATE, "WM_CREATE"},   {WM_SIZE, "WM_SIZE"},
      {WM_MOVE, "WM_MOVE"},         {WM_DESTROY, "WM_DESTROY"}, {WM_NCDESTROY, "WM_NCDESTROY"},
      {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"},
      {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_CLOSE, "WM_CLOSE"},   {WM_PAINT, "WM_PAINT"},
      {WM_COMMAND, "WM_COMMAND"},   {WM_USER, "WM_USER"},       {WM_ENABLE, "WM_ENABLE"},
      {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"}, {WM_SIZING, "WM_SIZING"}, {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
      {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"}, {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_CHAR, "WM_CHAR"}};
  return names;
}

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = Names().find(msg);
  if (it != Names().end()) {
    char name[64] = {};
    // WM_NCCREATE comes before the window text is set, so the name is taken from the creation
    // data; later messages read the text, cut to 63 characters.
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      snprintf(name, sizeof name, "%s", cs->lpszName ? cs->lpszName : "");
    } else {
      GetWindowTextA(hwnd, name, sizeof name);
    }
    std::string entry = std::string(name) + ":" + it->second;
    // The casts to short keep negative values signed: a move to x = -5 logs "-5", not "65531".
    if (msg == WM_SIZE || msg == WM_MOVE)
      entry += " " + std::to_string(static_cast<short>(LOWORD(lParam))) + "," +
               std::to_string(static_cast<short>(HIWORD(lParam)));
    // Logged as control id, then notification code, e.g. " 7/0".
    if (msg == WM_COMMAND) entry += " " + std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam));
    Log().push_back(entry);
  }
  // WM_SIZING is logged above and then clamped here: a drag to 150 x 80 grows the right and bottom
  // edges to 200 x 100, returning TRUE without DefWindowProcA.
  if (msg == WM_SIZING) {
    // Recorder windows are at least 200 x 100.
    auto* r = reinterpret_cast<RECT*>(lParam);
    if (r->right - r->left < 200) r->right = r->left + 200;
    if (r->bottom - r->top < 100) r->bottom = r->top + 100;
    return TRUE;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

void RegisterRecorder() {
  // The class is registered once per process; later calls return at once.
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecorderProc;
  wc.lpszClassName = "Recorder";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.style = CS_DBLCLKS;
  RegisterClassExA(&wc);
}

HWND MakeRecorder(const char* name, DWORD style, HWND parent, int id, int x, int y, int w, int h) {
  RegisterRecorder();
  return CreateWindowExA(0, "Recorder", name, style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

std::vector<std::string> LogOf(const std::string& name) {
  std::vector<std::string> out;
  // Only entries starting with exactly name + ":" match, so "A" does not pick up "AB:..."; the
  // prefix is stripped, e.g. "Left:WM_MOVE 5,6" gives "WM_MOVE 5,6".
  for (const std::string& e : Log())
    if (e.compare(0, name.size() + 1, name + ":") == 0) out.push_back(e.substr(name.size() + 1));
  return out;
}

std::vector<Note>& Notes() {
  static std::vector<Note> notes;
  return notes;
}

std::vector<UINT> CodesOf(int id) {
  std::vector<UINT> out;
  for (const Note& n : Notes())
    if (id == 0 || n.id == id) out.push_back(n.code);
  return out;
}

std::vector<std::pair<UINT, LRESULT>>& NotifyAnswers() {
  static std::vector<std::pair<UINT, LRESULT>> answers;
  return answers;
}

namespace {

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only commands from controls (nonzero lParam) are recorded; menu and accelerator commands fall
  // through to DefWindowProcA.
  if (msg == WM_COMMAND && lParam) {
    Note n;
    n.command = true;
    n.id = LOWORD(wParam);
    n.code = HIWORD(wParam);
    Notes().push_back(n);
    return 0;
  }
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    Note n;
    n.id = static_cast<int>(hdr->idFrom);
    n.code = hdr->code;
    // List-view codes lie in (LVN_FIRST - 100, LVN_FIRST]; LVN_KEYDOWN carries a different
    // structure, so its fields are not read as NMLISTVIEW.
    if (hdr->code <= LVN_FIRST && hdr->code > LVN_FIRST - 100 && hdr->code != LVN_KEYDOWN) {
      auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
      n.item = lv->iItem;
      n.sub = lv->iSubItem;
      n.newState = lv->uNewState;
      n.oldState = lv->uOldState;
      n.changed = lv->uChanged;
    } else if (hdr->code <= TVN_FIRST && hdr->code > TVN_FIRST - 100 && hdr->code != TVN_GETDISPINFOA &&
               hdr->code != TVN_KEYDOWN) {
      auto* tv = reinterpret_cast<const NMTREEVIEWA*>(lParam);
      n.action = tv->action;
      n.oldItem = tv->itemOld.hItem;
      n.newItem = tv->itemNew.hItem;
    } else if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK || hdr->code == NM_RCLICK) {
      char cls[32] = {};
      GetClassNameA(hdr->hwndFrom, cls, sizeof cls);
      // Clicks carry an item and subitem only for list views; other controls' clicks record just
      // id and code.
      if (std::string(cls) == "SysListView32") {
        auto* act = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        n.item = act->iItem;
        n.sub = act->iSubItem;
      }
    }
    Notes().push_back(n);
    // The note is stored before answering; the first answer with the same code wins, else 0.
    for (auto& [code, answer] : NotifyAnswers())
      if (code == hdr->code) return answer;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

HWND MakeHost() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "Host";
    RegisterClassExA(&wc);
  }
  // Each new host starts with no notes and no answers.
  Notes().clear();
  NotifyAnswers().clear();
  return CreateWindowExA(0, "Host", "Host", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr, nullptr,
                         nullptr);
}

HWND MakeControl(HWND host, const char* cls, DWORD style, int id, int x, int y, int w, int h, const char* text) {
  // WS_CHILD and WS_VISIBLE are always added; the id passed as the menu handle becomes the
  // control's id.
  return CreateWindowExA(0, cls, text, style | WS_CHILD | WS_VISIBLE, x, y, w, h, host,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

}  // namespace win32test
