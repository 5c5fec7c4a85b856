#include "resources.h"

#include <string>
#include <utility>
#include <vector>

#include "mfc/AfxExt.h"
#include "script.h"
#include "view.h"
#include "win32/Accelerators.h"
#include "win32/Resources.h"
#include "win32/StringTable.h"

const UINT kNodeToolBarEntries[11] = {ID_FILE_NEW,   ID_FILE_OPEN,   ID_FILE_SAVE,    ID_SEPARATOR,
                                      ID_VIEW_NODES, ID_VIEW_SCRIPT, ID_SEPARATOR,    ID_NODE_ADD,
                                      ID_TOOLBAR_DELETE, ID_TOOLBAR_PROPERTIES, ID_SEPARATOR};
const UINT kScriptToolBarEntries[15] = {
    ID_FILE_NEW,     ID_FILE_OPEN,   ID_FILE_SAVE,        ID_SEPARATOR,          ID_VIEW_NODES,
    ID_VIEW_SCRIPT,  ID_SEPARATOR,   ID_DISPLAY_ALL,      ID_INCLUDE_RECORDED,   ID_SEPARATOR,
    ID_SCRIPT_PREVIOUS, ID_SCRIPT_NEXT, ID_TOOLBAR_PROPERTIES, ID_SEPARATOR, ID_SEPARATOR};

namespace {

using Item = win32::MenuTemplateItem;

Item Command(const char* text, UINT id) {
  Item item;
  item.text = text;
  item.id = id;
  return item;
}

Item Separator() {
  Item item;
  item.flags = MF_SEPARATOR;
  return item;
}

Item Popup(const char* text, std::vector<Item> items) {
  Item item;
  item.text = text;
  item.items = std::move(items);
  return item;
}

Item HelpMenu() { return Popup("&Help", {Command("&About Talkwright...", ID_APP_ABOUT)}); }

void RegisterMenus() {
  win32::RegisterMenuResource(
      nullptr, IDR_MAINFRAME,
      {Popup("&File", {Command("&New\tCtrl+N", ID_FILE_NEW), Command("&Open...\tCtrl+O", ID_FILE_OPEN), Separator(),
                       Command("P&rint Setup...", ID_FILE_PRINT_SETUP), Separator(),
                       Command("Recent File", ID_FILE_MRU_FILE1), Separator(), Command("E&xit", ID_APP_EXIT)}),
       Popup("&View", {Command("&Toolbar", ID_VIEW_TOOLBAR), Command("&Status Bar", ID_VIEW_STATUS_BAR)}),
       HelpMenu()});
  win32::RegisterMenuResource(
      nullptr, IDR_DIALOGTYPE,
      {Popup("&File", {Command("&New\tCtrl+N", ID_FILE_NEW), Command("&Open...\tCtrl+O", ID_FILE_OPEN),
                       Command("&Close", ID_FILE_CLOSE), Command("&Save\tCtrl+S", ID_FILE_SAVE),
                       Command("Save &As...", ID_FILE_SAVE_AS), Separator(), Command("&Print...\tCtrl+P", ID_FILE_PRINT),
                       Command("Print Pre&view", ID_FILE_PRINT_PREVIEW), Command("P&rint Setup...", ID_FILE_PRINT_SETUP),
                       Separator(), Command("Recent File", ID_FILE_MRU_FILE1), Separator(),
                       Command("E&xit", ID_APP_EXIT)}),
       Popup("&Edit", {Command("&Undo\tCtrl+Z", ID_EDIT_UNDO), Separator(), Command("Cu&t\tCtrl+X", ID_EDIT_CUT),
                       Command("&Copy\tCtrl+C", ID_EDIT_COPY), Command("&Paste\tCtrl+V", ID_EDIT_PASTE), Separator(),
                       Command("&Find...\tCtrl+F", ID_EDIT_FIND), Command("&Replace...\tCtrl+H", ID_EDIT_REPLACE)}),
       Popup("&Nodes", {Command("&Add", ID_NODE_ADD), Command("&Delete", ID_NODE_DELETE),
                        Command("&Properties", ID_NODE_PROPERTIES), Separator(), Command("Goto...", ID_NODE_GOTO)}),
       Popup("&Script", {Command("&Display All Speakers", ID_DISPLAY_ALL),
                         Command("&Include Recorded nodes", ID_INCLUDE_RECORDED), Separator(),
                         Command("&Previous", ID_SCRIPT_PREVIOUS), Command("&Next", ID_SCRIPT_NEXT), Separator(),
                         Command("&Properties", ID_SCRIPT_PROPERTIES)}),
       Popup("&View", {Command("&Nodes", ID_VIEW_NODES), Command("&Script", ID_VIEW_SCRIPT), Separator(),
                       Command("&Toolbar", ID_VIEW_TOOLBAR), Command("&Status Bar", ID_VIEW_STATUS_BAR)}),
       Popup("&Window", {Command("&New Window", ID_WINDOW_NEW), Command("&Cascade", ID_WINDOW_CASCADE),
                         Command("&Tile", ID_WINDOW_TILE_HORZ), Command("&Arrange Icons", ID_WINDOW_ARRANGE)}),
       HelpMenu()});
}

void RegisterAccelerators() {
  const BYTE key = FVIRTKEY | FNOINVERT, ctrl = key | FCONTROL, shift = key | FSHIFT, alt = key | FALT;
  auto entry = [](BYTE flags, UINT vk, UINT id) { return ACCEL{flags, static_cast<WORD>(vk), static_cast<WORD>(id)}; };
  // There is no Ctrl+P: printing goes through the menu only.
  win32::RegisterAcceleratorResource(
      nullptr, IDR_MAINFRAME,
      {entry(ctrl, 'N', ID_FILE_NEW), entry(ctrl, 'O', ID_FILE_OPEN), entry(ctrl, 'S', ID_FILE_SAVE),
       entry(ctrl, 'Z', ID_EDIT_UNDO), entry(alt, VK_BACK, ID_EDIT_UNDO), entry(ctrl, 'X', ID_EDIT_CUT),
       entry(shift, VK_DELETE, ID_EDIT_CUT), entry(ctrl, 'C', ID_EDIT_COPY), entry(ctrl, VK_INSERT, ID_EDIT_COPY),
       entry(ctrl, 'V', ID_EDIT_PASTE), entry(shift, VK_INSERT, ID_EDIT_PASTE), entry(ctrl, 'F', ID_EDIT_FIND),
       entry(ctrl, 'H', ID_EDIT_REPLACE), entry(key, VK_F3, ID_FIND_NEXT), entry(alt, 'N', ID_NODE_ADD),
       entry(key, VK_F9, ID_VERIFY_TREE), entry(key, VK_F6, ID_NEXT_PANE), entry(shift, VK_F6, ID_PREV_PANE)});
}

void RegisterStrings() {
  static const std::pair<UINT, const char*> kStrings[] = {
      {IDR_MAINFRAME, "Talkwright"},
      {AFX_IDS_APP_TITLE, "talkwrt"},
      {AFX_IDS_IDLEMESSAGE, "Ready"},
      {IDR_DIALOGTYPE, "\nDialog\nDialog\nDialog Files (*.dlg)\n.DLG\nTalkwright.Document\nDialog Document"},
      {ID_FILE_NEW, "Create a new document\nNew"},
      {ID_FILE_OPEN, "Open an existing document\nOpen"},
      {ID_FILE_CLOSE, "Close the active document\nClose"},
      {ID_FILE_SAVE, "Save the active document\nSave"},
      {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
      {ID_FILE_PRINT, "Print the active document\nPrint"},
      {ID_FILE_PRINT_PREVIEW, "Display full pages\nPrint Preview"},
      {ID_FILE_PRINT_SETUP, "Change the printer and printing options\nPrint Setup"},
      {ID_FILE_MRU_FILE1, "Open this document"},
      {ID_FILE_MRU_FILE2, "Open this document"},
      {ID_FILE_MRU_FILE3, "Open this document"},
      {ID_FILE_MRU_FILE4, "Open this document"},
      {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
      {ID_EDIT_UNDO, "Undo the last action\nUndo"},
      {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
      {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
      {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
      {ID_EDIT_FIND, "Find the specified text\nFind"},
      {ID_EDIT_REPLACE, "Replace specific text with different text\nReplace"},
      {ID_NODE_GOTO, "Find node by name"},
      {ID_NODE_ADD, "Add node\nAdd"},
      {ID_NODE_DELETE, "Delete the currently selected node\nDelete Node"},
      {ID_NODE_PROPERTIES, "View and edit properties of the currently selected node\nNode Properties"},
      {ID_TOOLBAR_DELETE, "Delete the current selection\nDelete"},
      {ID_TOOLBAR_PROPERTIES, "View and edit properties of the current selection\nProperties"},
      {ID_NODE_PROMOTE, "Promote current node to root"},
      {ID_DISPLAY_ALL, "Display all speakers\nDisplay All"},
      {ID_INCLUDE_RECORDED, "Display all nodes, including those already recorded\nInclude Recorded Nodes"},
      {ID_SCRIPT_PREVIOUS, "View previous node\nView Previous Node"},
      {ID_SCRIPT_NEXT, "View next node\nView Next Node"},
      {ID_SCRIPT_PROPERTIES, "View and edit properties of the script\nScript Properties"},
      {ID_VIEW_NODES, "View dialog nodes\nView Nodes"},
      {ID_VIEW_SCRIPT, "View script\nView Script"},
      {ID_VIEW_SPEAKERS, "View speakers\nView Speakers"},
      {ID_VERIFY_TREE, "Verify that all nodes are in tree"},
      {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
      {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
      {ID_WINDOW_NEW, "Open another window for the active document\nNew Window"},
      {ID_WINDOW_CASCADE, "Arrange windows so they overlap\nCascade Windows"},
      {ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles\nTile Windows"},
      {ID_WINDOW_ARRANGE, "Arrange icons at the bottom of the window\nArrange Icons"},
      {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
      {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
      {ID_PREFERENCES, "Modify the preferences for displaying nodes, etc."},
      {ID_SPEAKER_COMBO, "Select new speaker\nChange Speaker"},
  };
  for (const auto& [id, text] : kStrings) win32::RegisterStringResource(nullptr, id, text);
}

// count pictures of width x 15 side by side: a frame of its colour around a
// lighter square, so that the buttons can be told apart.
void RegisterPictures(UINT id, int width, std::vector<COLORREF> colours) {
  const int height = 15, count = static_cast<int>(colours.size());
  std::vector<COLORREF> pixels(static_cast<size_t>(width * count * height), RGB(192, 192, 192));
  for (int picture = 0; picture < count; ++picture) {
    COLORREF c = colours[static_cast<size_t>(picture)];
    COLORREF light = RGB((GetRValue(c) + 255) / 2, (GetGValue(c) + 255) / 2, (GetBValue(c) + 255) / 2);
    for (int y = 2; y < height - 2; ++y)
      for (int x = 2; x < width - 2; ++x) {
        bool edge = y == 2 || y == height - 3 || x == 2 || x == width - 3;
        pixels[static_cast<size_t>(y * width * count + picture * width + x)] = edge ? c : light;
      }
  }
  win32::RegisterBitmapResource(nullptr, static_cast<int>(id), width * count, height, std::move(pixels));
}

void RegisterBars() {
  mfc::RegisterToolBarResource(nullptr, IDR_DIALOGTYPE,
                               std::vector<UINT>(std::begin(kNodeToolBarEntries), std::end(kNodeToolBarEntries)));
  mfc::RegisterToolBarResource(nullptr, IDR_SCRIPTBAR,
                               std::vector<UINT>(std::begin(kScriptToolBarEntries), std::end(kScriptToolBarEntries)));
  // New, Open, Save, Nodes, Script, then each bar's own buttons.
  const std::vector<COLORREF> common = {RGB(255, 255, 255), RGB(192, 160, 0), RGB(0, 0, 160), RGB(0, 128, 0),
                                        RGB(128, 0, 128)};
  std::vector<COLORREF> nodes = common;
  nodes.insert(nodes.end(), {RGB(0, 160, 160), RGB(192, 0, 0), RGB(96, 96, 96)});  // Add, Delete, Properties
  std::vector<COLORREF> script = common;
  // Display All, Include Recorded, Previous, Next, Properties.
  script.insert(script.end(), {RGB(0, 96, 192), RGB(160, 96, 0), RGB(0, 160, 0), RGB(0, 160, 64), RGB(96, 96, 96)});
  RegisterPictures(IDR_DIALOGTYPE, 16, nodes);
  RegisterPictures(IDR_SCRIPTBAR, 16, script);
  RegisterPictures(IDB_SPEAKER_PICTURES, 15, {RGB(0, 128, 0), RGB(0, 0, 192)});
}

void RegisterAboutBox() {
  win32::DialogTemplate about;
  about.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  about.caption = "About Talkwright";
  about.cx = 160;
  about.cy = 50;
  about.items = {win32::dlg::LText("Talkwright, the conversation editor", IDC_STATIC, 8, 10, 144, 10),
                 win32::dlg::DefPushButton("OK", IDOK, 56, 30, 48, 14)};
  win32::RegisterDialogTemplate(nullptr, IDD_ABOUTBOX, about);
}

}  // namespace

void RegisterTalkwrightResources() {
  RegisterMenus();
  RegisterAccelerators();
  RegisterStrings();
  RegisterBars();
  RegisterAboutBox();
  RegisterNodeViewResources();
}
