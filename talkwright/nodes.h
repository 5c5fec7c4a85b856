// CNode: one node of a conversation: a name, ordered properties, a parent and an
// ordered child list, and the link names read from the file until they are
// resolved. Also the process-wide node registry and node counter that give new
// nodes their names. CNodePropertiesDialog edits a node's name and properties.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mfc/Afx.h"
#include "mfc/AfxDlg.h"
#include "property.h"

class CTalkwrightDoc;

class CNode : public CObject {
 public:
  // A new node named "<title>%03d" with the first counter value whose name no
  // listed node has; the title comes from the active document's file name
  // (without the folders before it, however the path was written) up to its
  // last ".dlg" in any case, when that gives a name a link can find; else
  // "Node".
  // The node joins the registry.
  CNode();
  // The same, then named name (as CNode() followed by SetName(name)).
  explicit CNode(const CString& name);
  // Leaves the registry; destroys the properties. Children are not owned.
  ~CNode() override;

  const CString& GetName() const { return m_name; }
  void SetName(const CString& name);
  // The section text: the file lines of the node's section, each with CR LF.
  const CString& GetSectionText() const { return m_sectionText; }
  void SetText(const CString& sectionText) { m_sectionText = sectionText; }

  CNode* GetParent() const { return m_parent; }
  void SetParent(CNode* parent) { m_parent = parent; }
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  // Null outside the range.
  CNode* GetChild(int index) const;
  void AddChild(CNode* child) {
    m_children.push_back(child);
    ChildrenChanged();
  }
  // Inserts child right after sibling; a null sibling appends; a sibling not in
  // the list inserts nothing.
  void InsertChildAfter(CNode* child, CNode* sibling);
  // Inserts children, in their order, right after sibling, at once; a null
  // sibling appends them; a sibling not in the list inserts nothing.
  void InsertChildrenAfter(const std::vector<CNode*>& children, CNode* sibling);
  // Removes every entry of child from the list.
  void RemoveChild(CNode* child);
  // Removes every entry for which gone(child) holds, in one pass.
  template <class Pred>
  void RemoveChildrenIf(Pred gone) {
    m_children.erase(std::remove_if(m_children.begin(), m_children.end(), gone), m_children.end());
    ChildrenChanged();
  }
  const std::vector<CNode*>& Children() const { return m_children; }
  // Changes each time the child list does, and differs from that of every other
  // list there has been: what is known of a list holds while this stays.
  uint64_t ChildrenVersion() const { return m_childrenVersion; }

  // The section line the node was read from, a comment after the name included;
  // empty for a node made in the editor. The save writes it back as it was while
  // it still names the node.
  const CString& GetSectionLine() const { return m_sectionLine; }
  void SetSectionLine(const CString& line) { m_sectionLine = line; }
  // The end the section line had in the file read.
  LineEndAsRead GetSectionLineEnd() const { return m_sectionLineEnd; }
  void SetSectionLineEnd(LineEndAsRead end) { m_sectionLineEnd = end; }

  // How the file linked the node to its parent: the line's key ("NextNode" or
  // "Conversation"), its value as written (a comment after the name included)
  // the place of the line among the parent's lines that stand among its links
  // (CProperty::GetLinkOrder) and its line end. The save writes the line back
  // so, in its place, while the node stays under the parent it was read under
  // and keeps the name the value gives.
  // (The key comes last: a save reads it only where the value no longer is the
  // node's name, the rest for every child it writes.)
  struct ReadLink {
    const CNode* parent = nullptr;  // not owned; null: the node was not linked so
    int order = -1;
    LineEndAsRead end = kFileLineEnd;
    CString value;
    CString key;
  };
  void SetReadLink(const ReadLink& link) { m_readLink = link; }
  // The link as read, or null when there is none or the node has moved since.
  const ReadLink* GetReadLink() const { return m_readLink.parent && m_readLink.parent == m_parent ? &m_readLink : nullptr; }
  // The parent the link as read came from, whether or not the node is still
  // under it (null: none): a node that goes must leave no link pointing at it.
  const CNode* GetReadLinkParent() const { return m_readLink.parent; }

  // Link names read from "NextNode" and "Conversation" lines, with the
  // definition that matched the line (owned by the document; null: NextNode) and
  // the value as written (empty: the name), so that an unresolved link can be
  // written back as the same line, its place among the lines that stand among
  // the node's links (CProperty::GetLinkOrder; -1: the count of links so far)
  // and its line end.
  void AddLinkName(const CString& name, const CProperty* definition = nullptr, const CString& value = CString(),
                   int order = -1, LineEndAsRead end = kFileLineEnd);
  int GetLinkCount() const { return static_cast<int>(m_links.size()); }
  // Empty outside the range.
  CString GetLinkName(int index) const;
  // The key of the link's line: "NextNode" or "Conversation".
  CString GetLinkKey(int index) const;
  // The definition line of the link's key; empty when none was given.
  CString GetLinkDefinition(int index) const;
  // The link's value as written: the name, a comment after it included.
  CString GetLinkValue(int index) const;
  // The link's place (see AddLinkName) and line end; -1 and the file's own
  // outside the range.
  int GetLinkOrder(int index) const;
  LineEndAsRead GetLinkLineEnd(int index) const;
  void ClearLinks() { m_links.clear(); }

  int GetPropertyCount() const { return static_cast<int>(m_properties.size()); }
  const std::vector<CProperty*>& Properties() const { return m_properties; }
  // Null outside the range. The node keeps ownership.
  CProperty* GetProperty(int index) const;
  // Appends; the node takes ownership.
  void AddProperty(CProperty* property) { m_properties.push_back(property); }
  // Destroys the properties and takes these (ownership passes to the node).
  void ReplaceProperties(std::vector<CProperty*> properties);
  // Exchanges the node's properties with these (neither is destroyed): to see
  // what the node would be with them.
  void SwapProperties(std::vector<CProperty*>& properties) { m_properties.swap(properties); }
  // Takes property out of the node's properties and hands it to the caller;
  // null when the node has no such property.
  CProperty* RemoveProperty(CProperty* property);

  int32_t GetNumber() const { return m_number; }

  // The empty lines a save writes after the node's section: as many as the file
  // read had there, and one for a node made in the editor. (An empty line between
  // two other lines of a section, one of blanks and one whose end is not the
  // file's own are lines of their own, free lines without text.) A file saved
  // unchanged so keeps its empty lines where they were.
  uint32_t GetBlankLinesAfter() const { return m_blankLinesAfter; }
  void SetBlankLinesAfter(uint32_t count) { m_blankLinesAfter = count; }
  bool GetBlankLineAfter() const { return m_blankLinesAfter > 0; }
  void SetBlankLineAfter(bool blank) { m_blankLinesAfter = blank ? 1 : 0; }

  // Texts taken from the first property of a kind, empty without one.
  CString GetText() const;      // first ShortText or LongText
  CString GetLongText() const;  // first LongText
  CString GetSpeaker() const;   // SpeakerName of the first Speaker
  // The first AbortNode value's first token (cut before its first ',' or "//",
  // without blanks around it), as the game reads it; without one, that of the
  // nearest node above that has one, in "(" ")"; empty when none has.
  CString GetAbortNode() const;
  CString GetResumeNode() const;
  // "[name] text", or "[name]" without text.
  CString GetLabel() const;
  // 0 Player, 1 Tobel, 2 Vessa, 3 Corro, 4 anything else: the tree picture.
  int GetSpeakerIndex() const;

  // Runs the node's property dialog for the node of doc (null: the active
  // document); 1 on OK, after the document's speakers were rebuilt; 0 on Cancel.
  int EditProperties(CTalkwrightDoc* doc = nullptr);

  // The node counter: the number the next new node tries first.
  static int32_t GetCounter();
  static void SetCounter(int32_t next);
  // Forgets every listed node (they stay alive); reading a file does this.
  static void EmptyRegistry();
  // Whether a listed node has the name, in any case of its letters (the game
  // takes Node001 and node001 for one name).
  static bool IsNameListed(const CString& name);

 private:
  struct Link {
    CString name;
    const CProperty* definition;  // not owned; null: NextNode
    CString value;                // as written; empty: the name
    int order;                    // see AddLinkName
    LineEndAsRead end;
  };
  // Takes the node's number and generated name from the counter.
  void TakeNumber();
  void List();
  void Unlist();
  // The inherited text of AbortNode (abort) or ResumeNode values.
  CString InheritedTarget(bool abort) const;

  // What a save reads of a node comes first, its own fields then those it reads
  // when the node is written as a child, around the name that both read: a
  // large tree is saved a few cache lines a node.
  CString m_sectionLine;                 // as read; empty when made in the editor
  LineEndAsRead m_sectionLineEnd = kFileLineEnd;
  uint32_t m_blankLinesAfter = 1;        // see GetBlankLinesAfter
  std::vector<CProperty*> m_properties;  // owned, in file order
  std::vector<CNode*> m_children;        // not owned
  CString m_name;
  CNode* m_parent = nullptr;             // null for a root
  ReadLink m_readLink;                   // how the file linked the node to its parent
  CString m_sectionText;
  std::vector<Link> m_links;             // until resolved
  int32_t m_number = 0;                  // the counter value that made the name
  uint64_t m_listedIn = 0;               // registry generation the node is listed in; 0: not listed
  uint64_t m_childrenVersion = NextChildrenVersion();  // see ChildrenVersion

  static uint64_t NextChildrenVersion();
  void ChildrenChanged() { m_childrenVersion = NextChildrenVersion(); }
};

// Who a Speaker value names, as the game reads it: its first token, so that
// "Mara // the seller" and "Mara, aside" name Mara.
CString SpeakerName(const CString& value);

// The node property dialog (template 131, "Node Properties"): the node's name and
// working copies of its properties, which OK hands to the node.
class CNodePropertiesDialog : public CDialog {
 public:
  enum : UINT { IDD = 131 };
  enum : int {
    IDC_NAME = 1010,         // edit: the node's name
    IDC_PROPERTIES = 1035,   // list: the copies' file texts
    IDC_ADD = 1036,
    IDC_DELETE = 1037,
    IDC_EDIT = 1038,
    IDC_MOVE_UP = 1041,
    IDC_MOVE_DOWN = 1042,
    IDC_VERIFY_SOUND = 1048,
  };
  // Edits node of doc (doc gives the definitions, the other nodes' names and
  // values, and the path of the recordings; null: none).
  CNodePropertiesDialog(CNode* node, CTalkwrightDoc* doc, CWnd* parent = nullptr);
  // Destroys the working copies that OK did not hand over.
  ~CNodePropertiesDialog() override;
  CNodePropertiesDialog(const CNodePropertiesDialog&) = delete;
  CNodePropertiesDialog& operator=(const CNodePropertiesDialog&) = delete;

  BOOL OnInitDialog() override;
  // The node takes the copies in list order and the trimmed name, and every line
  // of the document that names it follows the new name (CTalkwrightDoc::
  // RenameNode); a name another node of the document has, in any case of its
  // letters, or one the document refuses (RenameFault), is refused with a
  // message and the dialog stays. When lines of other files of the folder name
  // the node or the new name (RenameElsewhere), a question names them: No
  // leaves the dialog up, and the node as it was.
  void OnOK() override;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnMoveUp();
  void OnMoveDown();
  void OnVerifySound();
  void OnSelectionChanged();
  void OnDoubleClick();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateButtons();
  // The name in the Name box, without the blanks around it.
  CString TypedName() const;
  // Puts copy at index of the list (and of the copies).
  void InsertEntry(int index, CProperty* copy);
  // Swaps the selected entry with the one at offset from it.
  void MoveSelected(int offset);

  CNode* m_node;                    // not owned
  CTalkwrightDoc* m_doc;            // not owned
  std::vector<CProperty*> m_copies;  // owned until OK; in list order
  CListBox m_list;
};

// Registers dialog template 131 (once).
void RegisterNodePropertiesDialog();

// Verify Sound: starts the media player named by the registry on the node's
// recording, RecordingPath of the document path. Program and recording go as one quoted argument each, with no shell.
// Shows "Unable to launch Windows Media Player: <why>" and returns false when
// the player is not configured or cannot be started (naming the folder and the
// registry value it came from), or when the node name holds a separator or a
// quote; the player is not waited for.
bool LaunchSoundCheck(const CNode& node, const CString& documentPath);
// The recording of a node for the document at documentPath, as an absolute path:
// below the document's folder (a relative path taken from the current folder),
// the recording of the SoundFile value a save writes ("<file title>.<node>",
// read as the game reads a value: its first token) by the rule the game finds it
// by (conversationfile::RecordingOf), with ".wav":
// Quest.dlg and Greet give Quest/Greet.wav, Q.v2.dlg gives Q/v2/Greet.wav. An
// untitled document (empty path) gives the node name and ".wav" in the current
// folder.
CString RecordingPath(const CString& documentPath, const CString& nodeName);
