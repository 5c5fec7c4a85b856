// Toolbars and the status bar.
#include <map>

#include "WndMaps.h"
#include "mfc/AfxExt.h"
#include "win32/CommCtrl.h"

namespace mfc {

namespace {
// Maps a (module key, toolbar resource ID) pair to that toolbar's command IDs in order, with
// ID_SEPARATOR marking gaps. It is a function-local static, so it exists on first use even when a
// registration runs during static initialization.
std::map<std::pair<uintptr_t, UINT>, std::vector<UINT>>& ToolBarResources() {
  static std::map<std::pair<uintptr_t, UINT>, std::vector<UINT>> table;
  return table;
}
// A null module stands for the executable's own module, so a registration made with null and a
// lookup made with the executable's handle land on the same key.
uintptr_t ModuleKey(HMODULE module) {
  return reinterpret_cast<uintptr_t>(module ? module : GetModuleHandleA(nullptr));
}
}  // namespace

// Registering the same module and ID again replaces the earlier button list; LoadToolBar reads
// this table.
void RegisterToolBarResource(HMODULE module, UINT id, std::vector<UINT> buttons) {
  ToolBarResources()[{ModuleKey(module), id}] = std::move(buttons);
}

}  // namespace mfc

namespace {

// The two parts of a command's string: the prompt (before '\n') and the tip.
void CommandTexts(UINT id, CString& prompt, CString& tip) {
  // "Open a file\nOpen" gives prompt "Open a file" and tip "Open"; a string without '\n' is all
  // prompt, with an empty tip.
  CString text;
  text.LoadString(id);
  int newline = text.Find('\n');
  prompt = newline < 0 ? text : text.Left(newline);
  tip = newline < 0 ? CString() : text.Mid(newline + 1);
}

// Buttons of toolbars tell their bar when the mouse is over them.
std::map<HWND, WNDPROC>& ButtonProcs() {
  // Holds each subclassed toolbar button's previous window procedure, keyed by its window.
  // OnUpdateCmdUI also uses membership here to tell bar buttons from other child windows.
  static std::map<HWND, WNDPROC> procs;
  return procs;
}

LRESULT CALLBACK ButtonHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = ButtonProcs().find(hwnd);
  // A window missing from the map falls back to DefWindowProcA, so a message arriving after its
  // entry was erased still gets default handling.
  WNDPROC old = it == ButtonProcs().end() ? DefWindowProcA : it->second;
  if (msg == WM_MOUSEMOVE) {
    // Only a parent that has a permanent CWnd object and is a CToolBar hears of the hover.
    CWnd* bar = CWnd::FromHandlePermanent(GetParent(hwnd));
    if (bar && bar->IsKindOf(RUNTIME_CLASS(CToolBar)))
      static_cast<CToolBar*>(bar)->OnButtonHover(static_cast<UINT>(GetDlgCtrlID(hwnd)));
  }
  // A toolbar button takes the keyboard focus on a click, as every button does,
  // but shows no focus mark: the bar is not a place a person tabs to.
  if (msg == WM_SETFOCUS) return 0;
  // The entry goes on the window's last message, but old was read above, so this final message
  // still reaches the original procedure.
  if (msg == WM_NCDESTROY) ButtonProcs().erase(hwnd);
  return CallWindowProcA(old, hwnd, msg, wParam, lParam);
}

// Update state for one bar button: style points into the bar's item, so Enable and SetCheck
// results stay there, and button is its window, null when the item has none.
class CToolCmdUI : public CCmdUI {
 public:
  HWND button = nullptr;
  UINT* style = nullptr;
  // Idle time asks again and again: only a change touches the button, so that
  // idle work never makes more painting.
  void Enable(BOOL on) override {
    // Setting m_bEnableChanged tells DoUpdate that a handler answered, so the
    // disable-if-no-handler fallback leaves the button alone.
    m_bEnableChanged = TRUE;
    UINT now = on ? (*style & ~TBBS_DISABLED) : (*style | TBBS_DISABLED);
    // Example: the style already lacks TBBS_DISABLED but the window is disabled; the second test
    // still calls EnableWindow(TRUE), so window and style agree again.
    if (button && (now != *style || (IsWindowEnabled(button) != 0) != (on != 0))) EnableWindow(button, on);
    *style = now;
  }
  void SetCheck(int check) override {
    UINT now = check ? (*style | TBBS_CHECKED) : (*style & ~TBBS_CHECKED);
    // BM_SETSTATE shows a checked button as held down; it is sent only when TBBS_CHECKED actually
    // changes.
    if (button && now != *style) SendMessageA(button, BM_SETSTATE, check ? TRUE : FALSE, 0);
    *style = now;
  }
  // Bar buttons show pictures, so text from an update handler is dropped.
  void SetText(LPCTSTR) override {}
};

}  // namespace

// ---- CToolBarCtrl ------------------------------------------------------------------------

BOOL CToolBarCtrl::CheckButton(int id, BOOL check) { return m_pBar->CheckButton(static_cast<UINT>(id), check); }

BOOL CToolBarCtrl::EnableButton(int id, BOOL enable) {
  // The change goes through SetButtonStyle so the style bits and the button window stay in step;
  // an ID not on the bar gives FALSE.
  int index = m_pBar->CommandToIndex(static_cast<UINT>(id));
  if (index < 0) return FALSE;
  UINT style = m_pBar->GetButtonStyle(index);
  m_pBar->SetButtonStyle(index, enable ? (style & ~TBBS_DISABLED) : (style | TBBS_DISABLED));
  return TRUE;
}

BOOL CToolBarCtrl::IsButtonChecked(int id) const {
  int index = m_pBar->CommandToIndex(static_cast<UINT>(id));
  // An ID not on the bar reads as unchecked.
  return index >= 0 && (m_pBar->GetButtonStyle(index) & TBBS_CHECKED);
}

BOOL CToolBarCtrl::IsButtonEnabled(int id) const {
  int index = m_pBar->CommandToIndex(static_cast<UINT>(id));
  // An ID not on the bar reads as disabled.
  return index >= 0 && !(m_pBar->GetButtonStyle(index) & TBBS_DISABLED);
}

int CToolBarCtrl::GetButtonCount() const { return m_pBar->GetCount(); }

// ---- CToolBar -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CToolBar::CToolBar() : m_ctrl(this) { m_nHeight = kButtonHeight + 6; }

CToolBar::~CToolBar() {
  // Button pictures and the bar bitmap are GDI objects owned by the bar and freed here.
  for (Item& item : m_items)
    if (item.picture) DeleteObject(item.picture);
  if (m_hBitmap) DeleteObject(m_hBitmap);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
  // The rectangle plays no part: CreateEx makes the window zero wide and m_nHeight tall.
  return CreateEx(parent, 0, style, CRect(0, 0, 0, 0), id);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT id) {
  // CBRS_ bits stay in m_dwStyle for the bar's own checks (tooltips, fly-by prompts) and are
  // stripped from the window style; the remaining bits plus WS_CHILD go to the window.
  m_dwStyle = style & CBRS_ALL;
  DWORD windowStyle = (style & ~static_cast<DWORD>(CBRS_ALL)) | WS_CHILD;
  if (!CWnd::CreateEx(0, afx::FrameClass(), "", windowStyle, 0, 0, 0, m_nHeight, parent ? parent->m_hWnd : nullptr,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  // Only a CFrameWnd parent is told of the bar; under any other parent it is a plain child window.
  if (parent && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd))) static_cast<CFrameWnd*>(parent)->AddControlBar(this);
  return TRUE;
}

BOOL CToolBar::LoadBitmap(UINT id) {
  // The old bitmap is freed only once the new one has loaded, so a failed load leaves the bar as
  // it was. Pictures already cut for buttons are separate bitmaps and keep their old images.
  HBITMAP bitmap = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
  if (!bitmap) return FALSE;
  if (m_hBitmap) DeleteObject(m_hBitmap);
  m_hBitmap = bitmap;
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id) {
  auto& table = mfc::ToolBarResources();
  // A null resource handle is looked up as the executable's module, matching ModuleKey at
  // registration.
  auto it = table.find({mfc::ModuleKey(AfxGetResourceHandle()), id});
  if (it == table.end()) return FALSE;
  LoadBitmap(id);  // a bar may do without pictures
  std::vector<UINT> ids = it->second;
  // SetButtons rebuilds the whole bar and decides the result, so a missing bitmap alone does not
  // fail the load.
  return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

// Items stay in m_items with null button and picture. Destroying a button sends it WM_NCDESTROY,
// which drops it from ButtonProcs. The tooltip window goes too, as its tools name these buttons.
void CToolBar::RemoveButtons() {
  for (Item& item : m_items) {
    if (item.button) ::DestroyWindow(item.button);
    if (item.picture) DeleteObject(item.picture);
    item.button = nullptr;
    item.picture = nullptr;
  }
  if (m_hToolTip) ::DestroyWindow(m_hToolTip);
  m_hToolTip = nullptr;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  // Old windows must go before m_items is cleared, since only the items hold their handles.
  RemoveButtons();
  m_items.clear();
  int image = 0;
  // A null ids gives an empty bar whatever count says.
  for (int i = 0; i < count && ids; ++i) {
    Item item;
    item.id = ids[i];
    // For a separator, image holds its width in pixels. Buttons number their images in order,
    // skipping separators: {A, ID_SEPARATOR, B} gives A image 0, the separator kSeparatorWidth, B
    // image 1.
    if (item.id == ID_SEPARATOR) {
      item.style = TBBS_SEPARATOR;
      item.image = kSeparatorWidth;
    } else {
      item.image = image++;
    }
    m_items.push_back(item);
  }
  // Button windows need the bar window as parent, so before Create the items are only recorded.
  if (m_hWnd)
    for (Item& item : m_items)
      if (!(item.style & TBBS_SEPARATOR)) MakeButton(item);
  // Layout places the new buttons; MakeToolTips needs their windows, so it runs after they exist.
  Layout();
  MakeToolTips();
  return TRUE;
}

void CToolBar::MakeButton(Item& item) {
  // The button's control ID is its command ID; that carries the command in WM_COMMAND and lets
  // ButtonHookProc report which button is hovered.
  item.button = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_BITMAP, 0, 0, kButtonWidth,
                                kButtonHeight, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)),
                                AfxGetInstanceHandle(), nullptr);
  if (!item.button) return;
  // Subclassing keeps the old procedure in ButtonProcs, so ButtonHookProc can pass each message
  // on.
  ButtonProcs()[item.button] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(item.button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ButtonHookProc)));
  // Without a bar bitmap the button stays blank.
  if (!m_hBitmap) return;
  // The button's picture: its 16 x 15 cell of the bar's bitmap.
  HDC from = CreateCompatibleDC(nullptr);
  HDC to = CreateCompatibleDC(nullptr);
  // This picture belongs to the item and is freed in RemoveButtons or the destructor.
  item.picture = CreateBitmap(kImageWidth, kImageHeight, 1, 32, nullptr);
  HGDIOBJ oldFrom = SelectObject(from, m_hBitmap);
  HGDIOBJ oldTo = SelectObject(to, item.picture);
  // The source cell starts at image * kImageWidth on the strip's top row: image 3 copies from x =
  // 3 * kImageWidth.
  BitBlt(to, 0, 0, kImageWidth, kImageHeight, from, item.image * kImageWidth, 0, SRCCOPY);
  // The original objects go back into each DC before DeleteDC, so neither bitmap is left selected
  // into a deleted DC.
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  SendMessageA(item.button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(item.picture));
}

void CToolBar::MakeToolTips() {
  // Tips exist only with CBRS_TOOLTIPS and a live bar window.
  if (!m_hWnd || !(m_dwStyle & CBRS_TOOLTIPS)) return;
  m_hToolTip = CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd, nullptr,
                               AfxGetInstanceHandle(), nullptr);
  if (!m_hToolTip) return;
  for (Item& item : m_items) {
    // Separators, and buttons whose window failed to be made, get no tip.
    if (!item.button) continue;
    CString prompt, tip;
    CommandTexts(item.id, prompt, tip);
    // Only the part after '\n' is a tip, so a command without one gets none.
    if (tip.IsEmpty()) continue;
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    // TTF_IDISHWND makes uId the button window, so the tip covers the whole button. TTF_SUBCLASS
    // lets the tooltip watch that window's mouse messages itself, with no relaying from the bar.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = m_hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(item.button);
    info.lpszText = const_cast<LPSTR>(tip.GetString());
    SendMessageA(m_hToolTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
  }
}

void CToolBar::Layout() {
  // Items run left to right from x = 4, buttons at y = 3; a separator only moves x on by its
  // width. Button, separator of 8, button places the buttons at 4 and 4 + kButtonWidth + 8.
  // GetItemRect repeats this geometry and must change with it.
  int x = 4;
  for (Item& item : m_items) {
    int width = (item.style & TBBS_SEPARATOR) ? item.image : kButtonWidth;
    if (item.button) ::MoveWindow(item.button, x, 3, kButtonWidth, kButtonHeight, TRUE);
    x += width;
  }
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int imageOrWidth) {
  // An out-of-range index is ignored.
  if (index < 0 || index >= GetCount()) return;
  Item& item = m_items[static_cast<size_t>(index)];
  bool separator = (style & TBBS_SEPARATOR) != 0;
  // A button turned into a separator loses its window; for a separator imageOrWidth is its width.
  if (separator && item.button) {
    ::DestroyWindow(item.button);
    item.button = nullptr;
  }
  item.id = id;
  item.style = style;
  item.image = imageOrWidth;
  // A kept window only takes the new ID; a former separator gets a new button, with the new image,
  // once the bar has a window.
  if (item.button) {
    ::SetDlgCtrlID(item.button, static_cast<int>(id));
  } else if (!separator && m_hWnd) {
    MakeButton(item);
  }
  // Widths may have changed, so every item is placed again.
  Layout();
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& imageOrWidth) const {
  // An out-of-range index leaves the outputs untouched.
  if (index < 0 || index >= GetCount()) return;
  const Item& item = m_items[static_cast<size_t>(index)];
  id = item.id;
  style = item.style;
  imageOrWidth = item.image;
}

UINT CToolBar::GetButtonStyle(int index) const {
  // Out of range reads as style 0: enabled, unchecked, not a separator.
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
  if (index < 0 || index >= GetCount()) return;
  Item& item = m_items[static_cast<size_t>(index)];
  item.style = style;
  // Unlike CToolCmdUI, this always pushes both enabled and pressed state to the window, changed or
  // not.
  if (item.button) {
    ::EnableWindow(item.button, !(style & TBBS_DISABLED));
    SendMessageA(item.button, BM_SETSTATE, (style & TBBS_CHECKED) ? TRUE : FALSE, 0);
  }
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
  *rect = RECT{0, 0, 0, 0};
  int x = 4;
  for (int i = 0; i < GetCount(); ++i) {
    const Item& item = m_items[static_cast<size_t>(i)];
    int width = (item.style & TBBS_SEPARATOR) ? item.image : kButtonWidth;
    if (i == index) {
      *rect = RECT{x, 3, x + width, 3 + kButtonHeight};
      return;
    }
    x += width;
  }
}

UINT CToolBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].id : 0;
}

int CToolBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_items[static_cast<size_t>(i)].id == id && id != ID_SEPARATOR) return i;
  return -1;
}

HWND CToolBar::GetButtonWindow(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].button : nullptr;
}

BOOL CToolBar::CheckButton(UINT id, BOOL check) {
  int index = CommandToIndex(id);
  if (index < 0) return FALSE;
  UINT style = GetButtonStyle(index);
  SetButtonStyle(index, check ? (style | TBBS_CHECKED) : (style & ~TBBS_CHECKED));
  return TRUE;
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL horizontal) {
  // 32767 asks for the whole length along the bar; the other side is m_nHeight in either
  // direction.
  return horizontal ? CSize(32767, m_nHeight) : CSize(m_nHeight, 32767);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  // Each non-separator item is offered to its command's update handlers, with m_nIndex its
  // position and m_pOther this bar.
  for (int i = 0; i < GetCount(); ++i) {
    Item& item = m_items[static_cast<size_t>(i)];
    if (item.style & TBBS_SEPARATOR) continue;
    CToolCmdUI state;
    state.m_nID = item.id;
    state.m_nIndex = static_cast<UINT>(i);
    state.m_pOther = this;
    state.button = item.button;
    state.style = &item.style;
    state.DoUpdate(target, disableIfNoHandler);
  }
  // Other child windows of the bar (a combo box in a placeholder) follow their
  // command's update handler too.
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    // Subclassed bar buttons were done above; skipping them keeps each from being updated twice.
    if (ButtonProcs().count(c)) continue;
    UINT id = static_cast<UINT>(::GetDlgCtrlID(c));
    // A child with control ID 0 has no command to ask about.
    if (!id) continue;
    CCmdUI state;
    state.m_nID = id;
    // With m_pOther set to the child, the plain CCmdUI enables or checks that window directly.
    state.m_pOther = CWnd::FromHandle(c);
    state.DoUpdate(target, disableIfNoHandler);
  }
}

BOOL CToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Buttons and child controls speak to the frame that owns the bar.
  CWnd* owner = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetParent();
  if (owner) owner->SendMessage(WM_COMMAND, wParam, lParam);
  return TRUE;
}

BOOL CToolBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  CWnd* owner = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetParent();
  // With no owner the notification stays unhandled; otherwise the owner's answer becomes the
  // result.
  if (!owner) return FALSE;
  *result = owner->SendMessage(WM_NOTIFY, wParam, lParam);
  return TRUE;
}

void CToolBar::OnButtonHover(UINT id) {
  // Prompts show only with CBRS_FLYBY; the prompt, the text before '\n', becomes the frame's
  // message text, from the dock site or else the parent frame.
  if (!(m_dwStyle & CBRS_FLYBY)) return;
  CString prompt, tip;
  CommandTexts(id, prompt, tip);
  CFrameWnd* frame = m_pDockSite ? m_pDockSite : GetParentFrame();
  if (frame) frame->SetMessageText(prompt);
}

void CToolBar::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  // Only the background is painted here; the buttons are child windows.
  dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
}

// ---- CStatusBar -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
  ON_WM_PAINT()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

namespace {

// Update state for one indicator pane: bar must be set before DoUpdate, and m_nIndex names the
// pane.
class CStatusCmdUI : public CCmdUI {
 public:
  CStatusBar* bar = nullptr;
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    int index = static_cast<int>(m_nIndex);
    // Enabled shows the pane's indicator text and disabled blanks it; this is how CAP or NUM
    // appear and disappear.
    bar->SetPaneText(index, on ? bar->GetIndicatorText(index).GetString() : "");
  }
  void SetCheck(int) override {}
  void SetText(LPCTSTR text) override { bar->SetPaneText(static_cast<int>(m_nIndex), text); }
};

CString IdleText() { return afx::IdleMessageText(); }

}  // namespace

CString afx::IdleMessageText() {
  CString text;
  // Without an AFX_IDS_IDLEMESSAGE string the idle text is "Ready".
  if (!text.LoadString(AFX_IDS_IDLEMESSAGE)) text = "Ready";
  return text;
}

CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  // As in CToolBar, CBRS_ bits stay in m_dwStyle and the rest plus WS_CHILD form the window style;
  // the height is a fixed 20.
  m_dwStyle = style & CBRS_ALL;
  m_nHeight = 20;
  DWORD windowStyle = (style & ~static_cast<DWORD>(CBRS_ALL)) | WS_CHILD;
  // One pane holds the idle message until SetIndicators replaces the list.
  m_panes.assign(1, Pane{});
  if (!CWnd::CreateEx(0, afx::FrameClass(), IdleText(), windowStyle, 0, 0, 0, m_nHeight,
                      parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  m_panes[0].text = IdleText();
  if (parent && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd))) static_cast<CFrameWnd*>(parent)->AddControlBar(this);
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  // The current message, pane 0's text, carries over into each ID_SEPARATOR pane; with no panes
  // yet the idle message is used.
  CString message = m_panes.empty() ? IdleText() : m_panes[0].text;
  m_panes.clear();
  for (int i = 0; i < count && ids; ++i) {
    Pane pane;
    pane.id = ids[i];
    if (pane.id == ID_SEPARATOR) {
      pane.text = message;
    } else if (!pane.indicator.LoadString(pane.id)) {
      pane.indicator = pane.id == ID_INDICATOR_CAPS   ? "CAP"
                       : pane.id == ID_INDICATOR_NUM  ? "NUM"
                       : pane.id == ID_INDICATOR_SCRL ? "SCRL"
                       : pane.id == ID_INDICATOR_EXT  ? "EXT"
                                                      : "";
    }
    // Non-separator panes start out showing their indicator, as if enabled.
    if (pane.id != ID_SEPARATOR) pane.text = pane.indicator;
    m_panes.push_back(pane);
  }
  if (m_hWnd) Invalidate();
  return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update) {
  if (index < 0 || index >= GetCount()) return FALSE;
  // A null text counts as empty here; unchanged text returns TRUE without touching the window.
  if (m_panes[static_cast<size_t>(index)].text == (text ? text : "")) return TRUE;  // no repaint for nothing
  m_panes[static_cast<size_t>(index)].text = text;
  // The message pane is the window's text too.
  if (index == 0 && m_panes[0].id == ID_SEPARATOR && m_hWnd) DefWindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
  // With update FALSE a caller can change several panes and repaint once.
  if (update && m_hWnd) Invalidate();
  return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
  // Out of range gives an empty string, as GetIndicatorText does, and GetItemID gives 0.
  return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

CString CStatusBar::GetIndicatorText(int index) const {
  return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].indicator : CString();
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

int CStatusBar::CommandToIndex(UINT id) const {
  // Unlike the toolbar, ID_SEPARATOR does match here, which is how OnSetText finds the message
  // pane.
  for (int i = 0; i < GetCount(); ++i)
    if (m_panes[static_cast<size_t>(i)].id == id) return i;
  return -1;
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  int message = CommandToIndex(ID_SEPARATOR);
  // The message pane is the first ID_SEPARATOR pane, else pane 0; with no panes only the window
  // text changes.
  if (message < 0 && !m_panes.empty()) message = 0;
  if (message >= 0) m_panes[static_cast<size_t>(message)].text = text ? text : "";
  Invalidate();
  // Default lets the window store the text, so GetWindowText agrees with the pane.
  return Default();
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL horizontal) {
  return horizontal ? CSize(32767, m_nHeight) : CSize(m_nHeight, 32767);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  for (int i = 0; i < GetCount(); ++i) {
    UINT id = m_panes[static_cast<size_t>(i)].id;
    // Separator panes hold the message, which has no update handler, so only indicators are asked.
    if (id == ID_SEPARATOR) continue;
    CStatusCmdUI state;
    state.bar = this;
    state.m_nID = id;
    state.m_nIndex = static_cast<UINT>(i);
    state.m_pOther = this;
    state.DoUpdate(target, disableIfNoHandler);
  }
}

void CStatusBar::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
  // The message pane takes what the indicators (each 48 pixels) leave.
  int right = r.right;
  // Panes are cut from the right: a 400-pixel client with three panes gives pane 2 352–400, pane 1
  // 304–352, pane 0 0–304. Pane 0 gets the rest even when it is not the message pane.
  for (int i = GetCount() - 1; i >= 0; --i) {
    const Pane& pane = m_panes[static_cast<size_t>(i)];
    // Cells sit 2 pixels in from the top and bottom edges.
    CRect cell(i == 0 ? r.left : right - 48, r.top + 2, right, r.bottom - 2);
    // Transparent mode lets the button-face fill show behind the text.
    dc.SetBkMode(TRANSPARENT);
    // A pane's text is shown as it is: an '&' in it (a node or file name) marks no key.
    dc.DrawText(pane.text, &cell, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    right = cell.left;
  }
}
