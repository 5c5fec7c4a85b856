/*
 * Builds every resource of the program in code and registers each under its number: two menus, one
 * accelerator table, the string table, two toolbars with their bitmaps, a bitmap for the speaker
 * list, and the about box's template. Small builders (Command, Separator, Popup) assemble menu
 * items. The toolbar pictures are drawn from character grids, with PictureColour mapping each
 * character to a colour. RegisterTalkwrightResources first calls the dialogs' own registration
 * functions, then runs each registration here. A final table lists the dialogs' edit controls;
 * FindTypedField looks a control up in it, and ReadTypedField reads the control's text and decides
 * whether the field may keep it.
 */
#include "resources.h"

#include <string>
#include <utility>
#include <vector>

#include "conversationfile/ConversationFile.h"
#include "goto.h"
#include "mfc/AfxExt.h"
#include "nodes.h"
#include "property.h"
#include "scriptprops.h"
#include "script.h"
#include "view.h"
#include "win32/Accelerators.h"
#include "win32/Resources.h"
#include "win32/StringTable.h"

// Each ID_SEPARATOR is a gap in the bar and takes no picture, so a bar's bitmap holds one picture
// per remaining entry. That is eight here and ten in the script bar below, in the same order as
// RegisterBars lists them.
const UINT kNodeToolBarEntries[11] = {ID_FILE_NEW,   ID_FILE_OPEN,   ID_FILE_SAVE,    ID_SEPARATOR,
                                      ID_VIEW_NODES, ID_VIEW_SCRIPT, ID_SEPARATOR,    ID_NODE_ADD,
                                      ID_TOOLBAR_DELETE, ID_TOOLBAR_PROPERTIES, ID_SEPARATOR};
// The first seven entries match the node bar's, so both bitmaps begin with the same five pictures:
// New, Open, Save, Nodes and Script.
const UINT kScriptToolBarEntries[15] = {
    ID_FILE_NEW,     ID_FILE_OPEN,   ID_FILE_SAVE,        ID_SEPARATOR,          ID_VIEW_NODES,
    ID_VIEW_SCRIPT,  ID_SEPARATOR,   ID_DISPLAY_ALL,      ID_INCLUDE_RECORDED,   ID_SEPARATOR,
    ID_SCRIPT_PREVIOUS, ID_SCRIPT_NEXT, ID_TOOLBAR_PROPERTIES, ID_SEPARATOR, ID_SEPARATOR};

namespace {

using Item = win32::MenuTemplateItem;

// A plain command item holds only text and a command id; the other members keep MenuTemplateItem's
// defaults. Text after a tab, such as "\tCtrl+N", is only shown as the shortcut. The key itself
// works through the accelerator table below.
Item Command(const char* text, UINT id) {
  Item item;
  item.text = text;
  item.id = id;
  return item;
}

// A separator carries only MF_SEPARATOR; its text and id stay at their defaults.
Item Separator() {
  Item item;
  item.flags = MF_SEPARATOR;
  return item;
}

// A submenu takes ownership of its items by move, so a Popup nested inside the list builds a
// cascading menu.
Item Popup(const char* text, std::vector<Item> items) {
  Item item;
  item.text = text;
  item.items = std::move(items);
  return item;
}

// Both menus end with this same Help popup.
Item HelpMenu() { return Popup("&Help", {Command("&About Talkwright...", ID_APP_ABOUT)}); }

void RegisterMenus() {
  // This menu holds only commands that need no document: new, open, print setup, the recent-file
  // slot and exit. MFC fills the "Recent File" item (ID_FILE_MRU_FILE1) with the recent-file list
  // at run time.
  win32::RegisterMenuResource(
      nullptr, IDR_MAINFRAME,
      {Popup("&File", {Command("&New\tCtrl+N", ID_FILE_NEW), Command("&Open...\tCtrl+O", ID_FILE_OPEN), Separator(),
                       Command("P&rint Setup...", ID_FILE_PRINT_SETUP), Separator(),
                       Command("Recent File", ID_FILE_MRU_FILE1), Separator(), Command("E&xit", ID_APP_EXIT)}),
       Popup("&View", {Command("&Toolbar", ID_VIEW_TOOLBAR), Command("&Status Bar", ID_VIEW_STATUS_BAR)}),
       HelpMenu()});
  // This second menu adds the document commands, plus the Edit, Nodes, Script and Window menus.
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
       // Add shows the key that adds a node anywhere in the node view.
       Popup("&Nodes", {Command("&Add\tAlt+N", ID_NODE_ADD), Command("&Delete", ID_NODE_DELETE),
                        Command("&Properties", ID_NODE_PROPERTIES), Separator(), Command("&Goto...", ID_NODE_GOTO)}),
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

// Several commands have two keys. Undo is on Ctrl+Z and Alt+Backspace, Cut on Ctrl+X and
// Shift+Delete, Copy on Ctrl+C and Ctrl+Insert, and Paste on Ctrl+V and Shift+Insert.
void RegisterAccelerators() {
  // Every entry uses FVIRTKEY, so 'N', 'O' and the other letters are virtual-key codes, which for
  // letters equal the upper-case character codes. FNOINVERT keeps the menu bar from highlighting
  // when a key fires.
  const BYTE key = FVIRTKEY | FNOINVERT, ctrl = key | FCONTROL, shift = key | FSHIFT, alt = key | FALT;
  // ACCEL stores the key and the command as WORDs, so the lambda narrows both UINTs.
  auto entry = [](BYTE flags, UINT vk, UINT id) { return ACCEL{flags, static_cast<WORD>(vk), static_cast<WORD>(id)}; };
  // Ctrl+P prints, as File > Print says; it acts only where printing is enabled.
  win32::RegisterAcceleratorResource(
      nullptr, IDR_MAINFRAME,
      {entry(ctrl, 'N', ID_FILE_NEW), entry(ctrl, 'O', ID_FILE_OPEN), entry(ctrl, 'S', ID_FILE_SAVE),
       entry(ctrl, 'P', ID_FILE_PRINT),
       entry(ctrl, 'Z', ID_EDIT_UNDO), entry(alt, VK_BACK, ID_EDIT_UNDO), entry(ctrl, 'X', ID_EDIT_CUT),
       entry(shift, VK_DELETE, ID_EDIT_CUT), entry(ctrl, 'C', ID_EDIT_COPY), entry(ctrl, VK_INSERT, ID_EDIT_COPY),
       entry(ctrl, 'V', ID_EDIT_PASTE), entry(shift, VK_INSERT, ID_EDIT_PASTE), entry(ctrl, 'F', ID_EDIT_FIND),
       entry(ctrl, 'H', ID_EDIT_REPLACE), entry(key, VK_F3, ID_FIND_NEXT), entry(alt, 'N', ID_NODE_ADD),
       entry(key, VK_F9, ID_VERIFY_TREE), entry(key, VK_F6, ID_NEXT_PANE), entry(shift, VK_F6, ID_PREV_PANE)});
}

// A string containing "\n" follows MFC's convention for command strings: the part before is the
// status bar prompt and the part after is the tooltip. Strings without one give only a prompt.
// AFX_IDS_IDLEMESSAGE is the status bar text shown when no prompt is.
void RegisterStrings() {
  // IDR_DIALOGTYPE's string holds MFC's document-template fields separated by "\n". In order they
  // are the window title (empty here), the document name, the name for a new file, the Open
  // dialog's filter, the extension, the registry type id and the registry type name. The four
  // recent-file slots share one prompt.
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
  // Registers each pair in table order under its id.
  for (const auto& [id, text] : kStrings) win32::RegisterStringResource(nullptr, id, text);
}

// The toolbar pictures, 16 x 15 each, one character a pixel: '.' is the button
// face, the other letters are colours (see PictureColour).
struct Picture {
  // The name RegisterToolBarPictures looks pictures up by.
  const char* name;
  // Each row must hold at least sixteen characters, because RegisterToolBarPictures reads x from 0
  // to 15 in every row.
  const char* rows[15];
};

// Names must match the strings RegisterBars passes exactly. A name missing from this table leaves
// its button's slot as plain button face.
const Picture kPictures[] = {
    {"New",
     {"................",
      "..kkkkkkkk......",
      "..kwwwwwwkk.....",
      "..kwwwwwwkwk....",
      "..kwwwwwwkwwk...",
      "..kwwwwwwkkkkk..",
      "..kwwwwwwwwwwk..",
      "..kwwwwwwwwwwk..",
      "..kwwwwwwwwwwk..",
      "..kwwwwwwwwwwk..",
      "..kwwwwwwwwwwk..",
      "..kwwwwwwwwwwk..",
      "..kwwwwwwwwwwk..",
      "..kkkkkkkkkkkk..",
      "................"}},
    {"Open",
     {"................",
      "................",
      ".kkkkk..........",
      "kyyyyyk.........",
      "kyyyyyykkkkkkk..",
      "kyyyyyyyyyyyyk..",
      "kyyykkkkkkkkkkkk",
      "kyykoooooooooook",
      "kyykooooooooook.",
      "kykoooooooooook.",
      "kykooooooooook..",
      "kkoooooooooook..",
      "kkkkkkkkkkkkk...",
      "................",
      "................"}},
    {"Save",
     {"................",
      ".kkkkkkkkkkkkkk.",
      ".kbkwwwwwwwwkbk.",
      ".kbkwwwwwwwwkbk.",
      ".kbkwwwwwwwwkbk.",
      ".kbkwwwwwwwwkbk.",
      ".kbbkkkkkkkkbbk.",
      ".kbbbbbbbbbbbbk.",
      ".kbbkkkkkkkkbbk.",
      ".kbbkgkkwwwkbbk.",
      ".kbbkgkkwwwkbbk.",
      ".kbbkgkkwwwkbbk.",
      ".kbbkgkkwwwkbbk.",
      ".kkkkkkkkkkkkkk.",
      "................"}},
    {"Nodes",
     {"................",
      ".kkkkk..........",
      ".kGGGk..........",
      ".kkkkk..........",
      "...k............",
      "...k....kkkkk...",
      "...kkkkkkbbbk...",
      "...k....kkkkk...",
      "...k.......k....",
      "...k.......kkkkk",
      "...k.......k....",
      "...k....kkkkk...",
      "...kkkkkkrrrk...",
      "........kkkkk...",
      "................"}},
    {"Script",
     {"................",
      "..kkkkkkkkkkk...",
      "..kwwwwwwwwwk...",
      "..kwbbbbbwwwk...",
      "..kwwwwwwwwwk...",
      "..kwkkkkkkkwk...",
      "..kwkkkkkkwwk...",
      "..kwwwwwwwwwk...",
      "..kwbbbbwwwwk...",
      "..kwwwwwwwwwk...",
      "..kwkkkkkkkwk...",
      "..kwkkkkwwwwk...",
      "..kwwwwwwwwwk...",
      "..kkkkkkkkkkk...",
      "................"}},
    {"Add",
     {"................",
      "................",
      "......kkkk......",
      "......kGGk......",
      "......kGGk......",
      "......kGGk......",
      "..kkkkkGGkkkkk..",
      "..kGGGGGGGGGGk..",
      "..kGGGGGGGGGGk..",
      "..kkkkkGGkkkkk..",
      "......kGGk......",
      "......kGGk......",
      "......kGGk......",
      "......kkkk......",
      "................"}},
    {"Delete",
     {"................",
      "................",
      "..rr.......rr...",
      "..rrr.....rrr...",
      "...rrr...rrr....",
      "....rrr.rrr.....",
      ".....rrrrr......",
      "......rrr.......",
      ".....rrrrr......",
      "....rrr.rrr.....",
      "...rrr...rrr....",
      "..rrr.....rrr...",
      "..rr.......rr...",
      "................",
      "................"}},
    {"Properties",
     {"................",
      ".kkkkkkkkkkkkkk.",
      ".knnnnnnnnnnnnk.",
      ".kkkkkkkkkkkkkk.",
      ".kwwwwwwwwwwwwk.",
      ".kwkkwkkkkkkkwk.",
      ".kwwwwwwwwwwwwk.",
      ".kwkkwkkkkkkwwk.",
      ".kwwwwwwwwwwwwk.",
      ".kwkkwkkkkkkkwk.",
      ".kwwwwwwwwwwwwk.",
      ".kwwwwwwwkkkkwk.",
      ".kwwwwwwwwwwwwk.",
      ".kkkkkkkkkkkkkk.",
      "................"}},
    {"DisplayAll",
     {"................",
      "................",
      "..kk....kk......",
      ".kyyk..kyyk.....",
      ".kyyk..kyyk.....",
      "..kk....kk...kk.",
      ".kbbk..kGGk.kyyk",
      "kbbbbkkGGGGkkyyk",
      "kbbbbkkGGGGk.kk.",
      "kbbbbkkGGGGkkrrk",
      "kbbbbkkGGGGkrrrr",
      "kkkkkkkkkkkkrrrr",
      "............rrrr",
      "............kkkk",
      "................"}},
    {"IncludeRecorded",
     {"................",
      "................",
      ".....kkkkk......",
      "...kkwwwwwkk....",
      "..kwwwwwwwwwk...",
      "..kwwwrrrwwwk...",
      ".kwwwrrrrrwwwk..",
      ".kwwwrrrrrwwwk..",
      ".kwwwrrrrrwwwk..",
      "..kwwwrrrwwwk...",
      "..kwwwwwwwwwk...",
      "...kkwwwwwkk....",
      ".....kkkkk......",
      "................",
      "................"}},
    {"Previous",
     {"................",
      "................",
      "......k.........",
      ".....kk.........",
      "....kbk.........",
      "...kbbkkkkkkkk..",
      "..kbbbbbbbbbbk..",
      ".kbbbbbbbbbbbk..",
      "..kbbbbbbbbbbk..",
      "...kbbkkkkkkkk..",
      "....kbk.........",
      ".....kk.........",
      "......k.........",
      "................",
      "................"}},
    {"Next",
     {"................",
      "................",
      ".........k......",
      ".........kk.....",
      ".........kbk....",
      "..kkkkkkkkbbk...",
      "..kbbbbbbbbbbk..",
      "..kbbbbbbbbbbbk.",
      "..kbbbbbbbbbbk..",
      "..kkkkkkkkbbk...",
      ".........kbk....",
      ".........kk.....",
      ".........k......",
      "................",
      "................"}},
};

// Maps a grid character to its colour. Any character not listed, '.' included, gives the
// button-face grey RGB(192, 192, 192). Case matters: 'g' is grey, while 'G' is green.
COLORREF PictureColour(char c) {
  switch (c) {
    case 'k': return RGB(0, 0, 0);
    case 'w': return RGB(255, 255, 255);
    case 'g': return RGB(128, 128, 128);
    case 'y': return RGB(255, 224, 96);
    case 'o': return RGB(192, 144, 0);
    case 'b': return RGB(0, 64, 192);
    case 'n': return RGB(0, 0, 128);
    case 'G': return RGB(0, 160, 0);
    case 'r': return RGB(208, 0, 0);
    default: return RGB(192, 192, 192);  // the button face
  }
}

// A bitmap of the named pictures side by side, in order.
void RegisterToolBarPictures(UINT id, const std::vector<std::string>& names) {
  // Lays the named pictures side by side in one strip that is width * count pixels wide, stored
  // row by row. For example, eight names give a 128 x 15 strip, and pixel (x 3, y 2) of picture 1
  // lands at index 2 * 128 + 1 * 16 + 3 = 275.
  const int width = 16, height = 15, count = static_cast<int>(names.size());
  // Every pixel starts as button face, so an unmatched name yields a blank, button-sized slot.
  std::vector<COLORREF> pixels(static_cast<size_t>(width * count * height), PictureColour('.'));
  for (int i = 0; i < count; ++i) {
    const Picture* picture = nullptr;
    // Names are compared by content. The loop does not stop at a match, so if two pictures shared
    // a name, the later one would win.
    for (const Picture& p : kPictures)
      if (names[static_cast<size_t>(i)] == p.name) picture = &p;
    // A name without a picture is skipped, and its slot keeps the button face.
    if (!picture) continue;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[static_cast<size_t>(y * width * count + i * width + x)] = PictureColour(picture->rows[y][x]);
  }
  win32::RegisterBitmapResource(nullptr, static_cast<int>(id), width * count, height, std::move(pixels));
}

// count pictures of width x 15 side by side: a frame of its colour around a
// lighter square (the speaker list's pictures, never shown).
void RegisterPictures(UINT id, int width, std::vector<COLORREF> colours) {
  // Each picture is a square inset two pixels from every side: rows 2 to 12 and columns 2 to width
  // - 3. It has a one-pixel frame in its colour and an inside lightened halfway to white. For
  // example, width 15 and RGB(0, 128, 0) give an 11 x 11 square whose inside is ((0+255)/2,
  // (128+255)/2, (0+255)/2) = (127, 191, 127).
  const int height = 15, count = static_cast<int>(colours.size());
  // Pixels outside the squares stay grey 192, the same value as PictureColour's button face.
  std::vector<COLORREF> pixels(static_cast<size_t>(width * count * height), RGB(192, 192, 192));
  for (int picture = 0; picture < count; ++picture) {
    COLORREF c = colours[static_cast<size_t>(picture)];
    // Halving (channel + 255) keeps every channel within 0..255, since the largest case is (255 +
    // 255) / 2 = 255.
    COLORREF light = RGB((GetRValue(c) + 255) / 2, (GetGValue(c) + 255) / 2, (GetBValue(c) + 255) / 2);
    for (int y = 2; y < height - 2; ++y)
      for (int x = 2; x < width - 2; ++x) {
        bool edge = y == 2 || y == height - 3 || x == 2 || x == width - 3;
        pixels[static_cast<size_t>(y * width * count + picture * width + x)] = edge ? c : light;
      }
  }
  win32::RegisterBitmapResource(nullptr, static_cast<int>(id), width * count, height, std::move(pixels));
}

// Registers both toolbars' button lists, then each bar's bitmap under the same number, then the
// speaker pictures.
void RegisterBars() {
  mfc::RegisterToolBarResource(nullptr, IDR_DIALOGTYPE,
                               std::vector<UINT>(std::begin(kNodeToolBarEntries), std::end(kNodeToolBarEntries)));
  mfc::RegisterToolBarResource(nullptr, IDR_SCRIPTBAR,
                               std::vector<UINT>(std::begin(kScriptToolBarEntries), std::end(kScriptToolBarEntries)));
  // One picture per button, in the order of the bars' entries.
  RegisterToolBarPictures(IDR_DIALOGTYPE, {"New", "Open", "Save", "Nodes", "Script", "Add", "Delete", "Properties"});
  RegisterToolBarPictures(IDR_SCRIPTBAR, {"New", "Open", "Save", "Nodes", "Script", "DisplayAll", "IncludeRecorded",
                                          "Previous", "Next", "Properties"});
  // Two 15 x 15 pictures, one green and one blue, in a 30 x 15 strip.
  RegisterPictures(IDB_SPEAKER_PICTURES, 15, {RGB(0, 128, 0), RGB(0, 0, 192)});
}

void RegisterAboutBox() {
  win32::DialogTemplate about;
  // DS_MODALFRAME together with WS_CAPTION and WS_SYSMENU gives a titled box with a close button.
  about.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  about.caption = "About Talkwright";
  about.cx = 160;
  about.cy = 50;
  // Coordinates are dialog units, as in any Windows dialog template. The OK button starts at 56
  // and ends at 104, leaving 56 units on each side of the 160-unit width. As the default push
  // button, it answers Enter.
  about.items = {win32::dlg::LText("Talkwright, the conversation editor", IDC_STATIC, 8, 10, 144, 10),
                 win32::dlg::DefPushButton("OK", IDOK, 56, 30, 48, 14)};
  win32::RegisterDialogTemplate(nullptr, IDD_ABOUTBOX, about);
}

}  // namespace

// The dialogs' templates are registered first, then menus, accelerators, strings, bars and the
// about box, and last the node view's own resources.
void RegisterTalkwrightResources() {
  RegisterNodePropertiesDialog();
  RegisterPropertyDialog();
  RegisterScriptPropertiesDialog();
  RegisterGotoDialog();
  RegisterMenus();
  RegisterAccelerators();
  RegisterStrings();
  RegisterBars();
  RegisterAboutBox();
  RegisterNodeViewResources();
}

namespace {

// Every edit control of the program's dialogs. The word count is counted, and the
// node's name and a line's value are typed.
const TypedField kTypedFields[] = {
    {CNodePropertiesDialog::IDD, CNodePropertiesDialog::IDC_NAME, "node", FieldHolds::NodeName},
    {CPropertyProperties::IDD, CPropertyProperties::IDC_VALUE, "value", FieldHolds::LineValue},
    {CScriptPropertiesDialog::IDD, CScriptPropertiesDialog::IDC_WORD_COUNT, "word count", FieldHolds::Shown},
};

}  // namespace

// A linear search over kTypedFields that matches both dialog and control. Any other pair returns
// null, so only the three controls listed there are found.
const TypedField* FindTypedField(UINT dialog, int edit) {
  for (const TypedField& field : kTypedFields)
    if (field.dialog == dialog && field.edit == edit) return &field;
  return nullptr;
}

CString ReadTypedField(const CWnd& window, const TypedField& field, std::string& fault) {
  CString typed;
  // A missing control leaves typed empty instead of failing.
  if (CWnd* control = window.GetDlgItem(field.edit)) control->GetWindowText(typed);
  // fault is cleared before the check, so a fault from an earlier call never carries over. An
  // empty fault means the field may keep the text.
  fault.clear();
  switch (field.holds) {
    case FieldHolds::NodeName:
      // NodeNameFault returns a reason or null. The text reaches it exactly as typed, untrimmed,
      // so a leading or trailing blank is checked too.
      if (const char* why = conversationfile::NodeNameFault(typed.Std())) fault = why;
      break;
    case FieldHolds::LineValue:
      // A line's value accepts any text, including empty text.
      break;
    case FieldHolds::Shown:
      // A shown-only field always refuses. For the word count, the fault reads "the word count is
      // only shown."
      fault = std::string("the ") + field.name + " is only shown.";
      break;
  }
  // The typed text is returned even when there is a fault, so a caller must test fault before
  // storing it.
  return typed;
}
