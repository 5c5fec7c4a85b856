// The program's resources, made in code: menus 128 (no document) and 129 (a
// document open), accelerators 128, toolbars 129 (node view) and 135 (script
// view) with their bitmaps, the speaker list's bitmap 139, the string table
// (titles, the document template's string, each command's "prompt\ntip",
// "Ready") and the about box.
#pragma once

#include <string>

#include "mfc/Afx.h"

// Resource and command numbers of the application (the views' own are in
// view.h and script.h).
enum TalkwrightResource : UINT {
  IDR_MAINFRAME = 128,       // main frame: title string, menu, accelerators
  IDR_DIALOGTYPE = 129,      // document template: string, menu; toolbar and bitmap 129
  IDR_SCRIPTBAR = 135,       // the script view's toolbar and bitmap
  IDB_SPEAKER_PICTURES = 139,
  IDD_ABOUTBOX = 100,
  ID_VIEW_NODES = 32844,
  ID_VIEW_SPEAKERS = 32846,
  ID_VIEW_SCRIPT = 32862,
  ID_SPEAKER_ADD = 32847,
  ID_SPEAKER_DELETE = 32848,
  ID_SPEAKER_PROPERTIES = 32849,
  ID_VERIFY_TREE = 32870,
  ID_PREFERENCES = 32807,
};

// The entries of toolbars 129 (eleven) and 135 (fifteen; index 14 holds the
// place of the speaker combo).
extern const UINT kNodeToolBarEntries[11];
extern const UINT kScriptToolBarEntries[15];
constexpr int kSpeakerComboIndex = 14;

// Registers every resource of the program (again on each call, replacing what
// was registered under the same numbers), every dialog's template among them.
void RegisterTalkwrightResources();

// What an edit control of the program's dialogs holds, declared once for each
// control of every template: the one reader of typed text (ReadTypedField) keeps
// its rule, and a walk over the templates finds every control's declaration.
enum class FieldHolds {
  Shown,      // a value the dialog shows; nothing typed reaches it
  NodeName,   // a node's name, as a section line and a link give it back
  LineValue,  // the value of a line, kept as typed, blanks included
};
struct TypedField {
  UINT dialog;       // the dialog template
  int edit;          // its edit control
  const char* name;  // how a box names it
  FieldHolds holds;
};
// The declaration of control `edit` of template `dialog`, or null.
const TypedField* FindTypedField(UINT dialog, int edit);
// The text typed into `field` of the dialog `window`, exactly as typed (never
// trimmed: a blank typed is a blank stored, or a refusal); `fault` gets why the
// field does not hold it, as the end of a sentence, or stays empty.
CString ReadTypedField(const CWnd& window, const TypedField& field, std::string& fault);
