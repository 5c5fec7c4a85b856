// CProperty: one name/value line of a conversation node, and one definition line
// of Properties.txt (a file line belongs to the definition named by its key).
// CPropertyProperties: the dialog that edits one property.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mfc/Afx.h"
#include "droppedlist.h"
#include "mfc/AfxDlg.h"

class CTalkwrightDoc;

// The end a line of a file had, kept for the line it became: the file's own (that
// of its first line, which a save writes for every other line) or another. A
// file of mixed line ends so saves each line with its own.
enum LineEndAsRead : uint8_t {
  kFileLineEnd = 0,  // the file's own
  kLineEndLF = 1,
  kLineEndCRLF = 2,
  kLineEndCR = 3,
};
// The code of a line end ("\n", "\r\n" or "\r") against the file's own.
inline LineEndAsRead LineEndCode(std::string_view end, std::string_view fileEnd) {
  if (end.empty() || end == fileEnd) return kFileLineEnd;
  return end == "\n" ? kLineEndLF : end == "\r\n" ? kLineEndCRLF : kLineEndCR;
}
inline std::string_view LineEndText(LineEndAsRead code) {
  switch (code) {
    case kLineEndLF: return "\n";
    case kLineEndCRLF: return "\r\n";
    case kLineEndCR: return "\r";
    case kFileLineEnd: break;
  }
  return std::string_view();
}

// White space as file lines are trimmed of it: blank, tab, CR, LF, VT and FF.
inline bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
inline std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && IsLineBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsLineBlank(s.back())) s.remove_suffix(1);
  return s;
}

class CProperty : public CObject {
 public:
  CProperty() = default;
  CProperty(const CString& name, const CString& definition, const CString& value)
      : m_name(name), m_value(value), m_definition(definition) {}
  // A property of a definition's kind: its name and definition line are the
  // definition's (which must outlive it, as a document's definitions outlive its
  // nodes).
  CProperty(const CProperty* definition, const CString& value)
      : m_name(definition->m_name), m_value(value), m_definitionOf(definition) {}
  // Copies are working copies for the dialogs: name, definition and value.
  // (and the place of a link line, so that an edited link keeps it).
  CProperty(const CProperty& other)
      : CObject(), m_name(other.m_name), m_value(other.m_value), m_linkOrder(other.m_linkOrder),
        m_lineEnd(other.m_lineEnd), m_definitionOf(other.m_definitionOf), m_definition(other.m_definition) {}
  CProperty& operator=(const CProperty& other) {
    m_name = other.m_name;
    m_definition = other.m_definition;
    m_definitionOf = other.m_definitionOf;
    m_value = other.m_value;
    m_linkOrder = other.m_linkOrder;
    m_lineEnd = other.m_lineEnd;
    return *this;
  }

  const CString& GetName() const { return m_name; }
  void SetName(const CString& name) { m_name = name; }
  // The whole Properties.txt line that defined the name; empty for a free line.
  const CString& GetDefinition() const { return m_definitionOf ? m_definitionOf->m_definition : m_definition; }
  void SetDefinition(const CString& definition) {
    m_definition = definition;
    m_definitionOf = nullptr;
  }
  const CString& GetValue() const { return m_value; }
  void SetValue(const CString& value) { m_value = value; }
  // The line as the file holds it: "name=value", or the value alone when the name
  // is empty.
  CString GetText() const;

  // For a line that stands among the node's link lines (a link line read from
  // the file that did not become a child, as its node has a parent already, lies
  // in another file or would close a loop; any other line read at or after the
  // node's first link line; a line placed after one of those in Node
  // Properties): its place among them, in one count with the places of the
  // links that became children, so that the save writes every line where it
  // stood. -1 for a line above the links, which the save writes before them.
  int GetLinkOrder() const { return m_linkOrder; }
  void SetLinkOrder(int order) { m_linkOrder = order; }
  // The end the line had in the file read (see LineEndAsRead).
  LineEndAsRead GetLineEnd() const { return m_lineEnd; }
  void SetLineEnd(LineEndAsRead end) { m_lineEnd = end; }

  // Kind tests: the name against a literal, case-sensitively.
  bool IsLink() const { return m_name == "NextNode" || m_name == "Conversation"; }
  bool IsNextNode() const { return m_name == "NextNode"; }
  bool IsText() const { return m_name == "ShortText" || m_name == "LongText"; }
  bool IsLongText() const { return m_name == "LongText"; }
  bool IsSpeaker() const { return m_name == "Speaker"; }
  bool IsAbortNode() const { return m_name == "AbortNode"; }
  bool IsResumeNode() const { return m_name == "ResumeNode"; }
  bool IsSoundFile() const { return m_name == "SoundFile"; }
  bool IsAnimation() const { return m_name == "Animation"; }
  bool IsVerification() const { return m_name == "Verification"; }

 private:
  // What a save reads first, together.
  CString m_name;        // empty for free text and comment lines
  CString m_value;
  int m_linkOrder = -1;  // see GetLinkOrder
  LineEndAsRead m_lineEnd = kFileLineEnd;
  const CProperty* m_definitionOf = nullptr;  // not owned; when set, its line is the definition
  CString m_definition;  // the defining line of Properties.txt, or empty
};

// The property dialog (template 144, "Node Property"): a name chosen among the
// definitions of Properties.txt ("[None]" for a free line) and a value, typed or
// picked from the values the document's nodes already give that name.
class CPropertyProperties : public CDialog {
 public:
  enum : UINT { IDD = 144 };
  enum : int {
    IDC_NAMES = 1035,   // list: "[None]", then every definition's name
    IDC_VALUE = 1038,   // edit: the value
    IDC_USAGE = 1046,   // static: how the chosen name is used
    IDC_VALUES = 1049,  // sorted drop-down list: values in use
  };
  // Edits a working copy of property; doc gives the definitions and the values
  // in use (null: neither).
  CPropertyProperties(const CProperty& property, const CTalkwrightDoc* doc, CWnd* parent = nullptr);
  // The working property: after IDOK, the result.
  const CProperty& GetProperty() const { return m_property; }
  // The name of the node the property is for (empty: not known).
  void SetNodeName(const CString& name) { m_nodeName = name; }

  BOOL OnInitDialog() override;
  // Takes the value. A free line that would read back as a section line, a
  // NextNode, AbortNode or ResumeNode value the game cannot follow (no name, the
  // name of no node of this file, Root or a speaker's section, no file
  // (".Node"), or any in Root, which links by Conversation lines and reads no
  // abort or resume target, and a NextNode in a speaker's section), a line that
  // enables or disables a node typed into Root or a speaker's section, where the
  // game reads none, and a Controller
  // value the game would not read as a speaker (outside Root, naming no section,
  // or a node a link reaches) are refused with a message saying why; the dialog
  // stays.
  void OnOK() override;
  void OnNameChanged();
  void OnValueChosen();
  // The values' list opened, closed without a choice (Escape: the list and Value
  // go back to what they held when it opened), or closed on a choice.
  void OnValueListOpened();
  void OnValueListCancelled();
  void OnValueListDone();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // Takes name and definition from the list's selection, shows the usage and
  // fills the value choices.
  void ApplyName();

  CProperty m_property;
  CString m_nodeName;           // see SetNodeName
  const CTalkwrightDoc* m_doc;  // not owned
  CListBox m_names;
  CComboBox m_values;
  CDroppedListChoice m_valueList;  // the values' open list
  CString m_valueBeforeList;       // Value when the values' list opened
};

// Registers dialog template 144 (once).
void RegisterPropertyDialog();
