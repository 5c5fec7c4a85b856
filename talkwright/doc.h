// CTalkwrightDoc: one open conversation file. It owns the nodes (a forest
// through parent links and ordered child lists), the speakers made from their
// Speaker values and the property definitions of Properties.txt; it changes
// nodes only through the operations below and tells its views what changed with
// numbered hints. Serialize reads and writes the .dlg file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "conversationfile/ConversationFile.h"
#include "folder.h"
#include "mfc/Afx.h"
#include "nodes.h"
#include "property.h"
#include "speaker.h"

class CNodeView;

// Update hints: the number sent to the views with the node or speaker concerned.
enum TalkwrightHint : LPARAM {
  kHintInsertNode = 2,     // insert the node with its subtree
  kHintRemoveNode = 3,     // remove the node's item with its subtree
  kHintRefreshNode = 4,    // refresh the node's label and picture
  kHintSelectNode = 5,     // select the node
  kHintAddSpeaker = 6,     // add the speaker's row
  kHintRemoveSpeaker = 7,  // remove the speaker's row
  kHintRefreshSpeaker = 8, // refresh the speaker's row
  kHintSelectSpeaker = 9,  // select the speaker's row
};

class CTalkwrightDoc : public CDocument {
  DECLARE_DYNCREATE(CTalkwrightDoc)
 public:
  // Reads the property definitions from Properties.txt beside the program; when
  // it cannot be opened, says "Unable to open file Properties.txt" and goes on
  // with none. A file that opens but is damaged (see DefinitionsFault) is kept
  // as read and said when the document is made new or read.
  CTalkwrightDoc();
  // Destroys every node, speaker and property definition.
  ~CTalkwrightDoc() override;

  // Writes the .dlg file when storing (refusing, with a box naming the limit and
  // CUserException, a file that would pass kMaxConversationBytes), else reads it
  // by the conversation file rule the runtime reads by (conversationfile). Reading
  // fails only for a file that holds text but no section, or a NUL byte anywhere
  // (no text file at all, which the box says, naming the line): it says "no
  // conversation found in" the file's path and throws CUserException, leaving
  // the document empty; and for a file larger than
  // kMaxConversationBytes (CArchiveException). Otherwise what it does not
  // understand becomes free text. Every line a writer wrote is written back: the
  // lines above the first section as they were, a section line with its comment,
  // comment and text lines, and the link lines of a node in the order they were
  // read, with their keys and comments; a repeated section's line and lines join
  // the node of the first. A section links by its own key only (Conversation in
  // Root, NextNode elsewhere, none in a speaker's section), to nodes only (not to
  // Root nor to a speaker's section), and "File.Node" finds a node here only when
  // File is this file's title, as the runtime reads them. Only the SoundFile
  // lines are made anew (see SoundFileChanges), and an empty line follows a
  // section where the file had one (or the node was made in the editor).
  void Serialize(CArchive& ar) override;
  // Removes the file's temporaries left by saves that were killed, then refuses
  // a file larger than kMaxConversationBytes with a box that names it and its
  // size, before anything is read; else opens it as every document does. A file
  // opened whose SoundFile lines a save would add, change or drop gets a box
  // that names them.
  BOOL OnOpenDocument(LPCTSTR path) override;
  // Refuses, with a box saying why and before the file is touched, to save a
  // conversation with a LongText under a name whose title would make SoundFile
  // values the game cuts (conversationfile::SoundFileTitleFault). Else saves as
  // every document does: a file this document read or wrote that another program
  // changed since (or moved, deleted or made) is replaced only when the writer
  // says Yes to the save helper's question naming it; No leaves it as it is.
  BOOL OnSaveDocument(LPCTSTR path) override;
  // The largest conversation file opened, and the largest a save writes (a save
  // that would pass it is refused with a box naming it, the file on disk left as
  // it was): the one limit of the runtime too.
  static constexpr uint64_t kMaxConversationBytes = conversationfile::kMaxConversationBytes;
  // A save hands the archive its bytes in blocks of this size, the last alone
  // shorter, so that each lands at an offset that is a multiple of it.
  static constexpr size_t kSaveBlockBytes = size_t(1) << 18;
  // The largest Properties.txt read.
  static constexpr uint64_t kMaxDefinitionsBytes = uint64_t(1) << 20;
  // Reads property definitions ("Name=..." lines) from ar after those there are,
  // and judges them: see DefinitionsFault.
  void ReadDefinitions(CArchive& ar);
  // Why the Properties.txt read is damaged, empty when it is sound (or was not
  // there at all): it holds a NUL byte, could not be read to its end, or defines
  // no name of kKeysTheEditorReads (an empty or cut file among them). Such
  // definitions would read those lines of a conversation as free text (links
  // lost from the tree, a recording's line written twice by a save): reading a
  // conversation file is refused while they stand, with a box that names the
  // file and why, and a new document says the same when it is made.
  const std::string& DefinitionsFault() const { return m_definitionsFault; }
  // The keys the editor reads by their own names (links, speakers, texts,
  // recordings, the names the game looks up): Properties.txt must define each.
  static const char* const kKeysTheEditorReads[15];
  // Says that Properties.txt is damaged, when it is, then makes the document new.
  BOOL OnNewDocument() override;
  // Destroys the nodes and speakers (the definitions stay).
  void DeleteContents() override;

  // ---- the model ----
  int GetNodeCount() const { return static_cast<int>(m_nodes.size()); }
  // Null outside the range; element 0 is the first node.
  CNode* GetNode(int index) const;
  const std::vector<CNode*>& Nodes() const { return m_nodes; }
  int GetSpeakerCount() const { return static_cast<int>(m_speakers.size()); }
  CSpeaker* GetSpeaker(int index) const;
  int GetDefinitionCount() const { return static_cast<int>(m_definitions.size()); }
  CProperty* GetDefinition(int index) const;
  // Every line of the last file read, each followed by LF.
  CString GetRawText() const { return CString(m_rawText); }
  // The line end of the last file read (that of its first line: "\n", "\r\n" or
  // "\r"), which a save writes after every line that had it or was made here
  // (another line read keeps its own, LineEndAsRead), and whether its last line
  // had one: a save of a file whose last line had none ends without one too, so
  // that a file saved unchanged keeps its size.
  const std::string& LineEnd() const { return m_lineEnd; }
  // Whether the file read started with a byte-order mark, which a save keeps.
  bool HasByteOrderMark() const { return m_byteOrderMark; }
  bool FinalLineEnd() const { return m_finalLineEnd; }
  // The lines above the first section of the last file read, as they were, and
  // their ends.
  const std::vector<std::string>& HeaderLines() const { return m_headerLines; }
  const std::vector<LineEndAsRead>& HeaderLineEnds() const { return m_headerLineEnds; }
  // The SoundFile lines of the last file read that its save would change: a
  // save writes one "SoundFile=<file title>.<node>" after each LongText and no
  // other. One text per line: "[node] SoundFile=old becomes SoundFile=new",
  // "[node] SoundFile=old is dropped (no LongText of its own)", or, after those,
  // "[node] SoundFile=new is added" for a LongText without a line of its own.
  // The first kNamedSoundFileChanges of them are named; SoundFileChangeCount
  // counts them all.
  const std::vector<std::string>& SoundFileChanges() const { return m_soundFileChanges; }
  size_t SoundFileChangeCount() const { return m_soundFileChangeCount; }
  // How many the opening box names (a screenful); the rest it counts.
  static constexpr size_t kNamedSoundFileChanges = 20;

  // ---- views ----
  // The views of one frame on the document: the node view the template made
  // there, and the speaker list and script view made beside it. Every frame
  // (a New Window too) has its own; none is owned here.
  struct FrameViews {
    CFrameWnd* frame = nullptr;
    CNodeView* nodes = nullptr;
    CView* speakers = nullptr;
    CView* script = nullptr;
  };
  // The views of the frame the person works in: the main window's active frame
  // when it is one of this document's, else the document's first frame. Null
  // when the document has no such view.
  CNodeView* GetNodeView() const;
  CView* GetSpeakerView() const;
  CView* GetScriptView() const;
  // The views of frame; null when it has none of this document's.
  const FrameViews* ViewsIn(const CFrameWnd* frame) const;
  // Every frame's views, in the order the frames were made.
  const std::vector<FrameViews>& AllViews() const { return m_frameViews; }
  // Records view as the node, speaker or script view of its own frame.
  void SetNodeView(CNodeView* view);
  void SetSpeakerView(CView* view);
  void SetScriptView(CView* view);
  // view is going: it is forgotten, and so is its frame once none of its
  // views is left.
  void ForgetView(const CView* view);
  // Beside frame's node view (without a frame: the document's first view), in
  // that frame: the speaker list (pane 0xE901) and the script view (pane
  // 0xE903), hidden and outside the document's view list; then the tree is
  // filled and the list gets a row per speaker. The question about nodes left
  // out of the tree is asked for the document's first frame only: the answer
  // changes the document, not a window.
  void CreateViews(CFrameWnd* frame = nullptr);
  // Sends a node hint to the views that show the document and to the node
  // views that are hidden behind a frame's script view, so that every tree
  // stays true to the nodes (a hidden tree is what its script view walks).
  // Hidden trees take no selection (hint 5): the person sees none of it.
  void UpdateNodeViews(LPARAM hint, CNode* node);
  bool m_bDisplayAllSpeakers = false;  // the script shows every node
  bool m_bIncludeRecorded = false;     // the "Include Recorded nodes" tick

  // ---- operations ----
  // The node selected in the node view of the frame the person works in (see
  // GetNodeView), else the first node; null when empty.
  CNode* GetSelectedNode() const;
  // A new child of the selected node, then its property dialog; Cancel removes
  // it again. Its name is one that no line of the folder names yet (such a line
  // would find it, in place of none or of the node it finds now). Refused, with
  // a box saying why, under a speaker's section, where the game reads no link.
  void AddNode();
  // Deletes the selected node; when it has children, asks whether the whole
  // tree goes (Yes), the children move up to its parent, or stand as trees of
  // their own, shown as such, when it has none (No), or nothing happens
  // (Cancel). Root does not go alone (a box says why) while other nodes stay:
  // the game would find no speakers and topics; its tree goes only with every
  // topic of the file (a box names the lines that keep one). A delete never
  // leaves a line naming a node it removed
  // (links, EnableNode, DisableNode, AbortNode, ResumeNode, Controller): a
  // node of the tree that lines outside it name stays, with the nodes it leads
  // to, under the node that links to it (else as a tree of its own), which the
  // question says; a node that lines elsewhere name is not deleted, and a box
  // names those lines. Lines of the folder's other files (those with this
  // file's extension; the open ones as they are in memory) that name a node here
  // count as lines outside, as the game reads the folder (PlayedFolder).
  void DeleteNode();
  // Why node cannot be renamed to name, as the box says it; empty when it can:
  // Root cannot be renamed, nor another node named so but by RootNameFault, a
  // speaker's section named PLAYER (in any letters), which the game makes the
  // player, keeps that name and no other speaker's section takes it, and every
  // line of the file names after it what it names now, as the game reads the
  // folder (those naming the node follow it and still find it; no other comes to
  // find it or another node).
  std::string RenameFault(const CNode* node, const CString& name) const;
  // Why node cannot be named Root, as the box says it; empty when it can: the
  // first node of a file without Root may be, while it holds no line and leads
  // to no node (the file then has Root, whose Controller lines name its speakers
  // and whose children are its topics); no other.
  std::string RootNameFault(const CNode* node) const;
  // What a rename of node to name leaves to the other files of its folder (those
  // with this file's extension, the open ones as they are in memory), which it
  // does not change, as the question before it says it; empty when nothing: their
  // lines that would name another node after it (a "T.Node" link to it, a look-up
  // that finds it, or one that would find it in place of another node), and a
  // topic of the new name that another file holds.
  std::string RenameElsewhere(const CNode* node, const CString& name) const;
  // Why a line key=value that enables or disables a node (EnableNode,
  // DisableNode and their OnExit forms), in the node named from, names nothing
  // the game can enable, as a box says it; empty when the game's look-up over
  // the folder finds a node it loads by that name (in any letters). Root and a
  // speaker's section are no nodes.
  std::string LookupLineFault(std::string_view from, std::string_view key, std::string_view value) const;
  // Why Speaker=value, in the node named from, names a speaker the game would
  // refuse to play, as a box says it; empty when it would not: a node that a
  // conversation the game plays now leads to names a speaker no Controller line
  // of the folder gives (a speaker's section, whose Speaker line names it). A
  // conversation the game refuses already may take it, on the way to one it plays.
  std::string SpeakerFault(std::string_view from, std::string_view value) const;
  // Why node cannot take properties (the node property dialog's list) in place
  // of its own, and the name name, as a box says it; empty when it can: with
  // them, a conversation the game plays would be refused (a speaker of its lines
  // without a controller, or none at all), a speaker would change sides (a
  // speaker's section's first Speaker line changed or moved), or lines of the
  // folder would name a node no conversation leads to any more, or another node.
  // The rename itself is RenameFault's and RenameElsewhere's to check.
  std::string PropertiesFault(CNode* node, std::vector<CProperty*>& properties, const CString& name) const;
  // What node's taking properties and the name name (an edit PropertiesFault
  // takes because another file of the folder gives what the lines need) leaves
  // the file unable to do when it is played on its own, as a box says it; empty
  // when nothing, or when the folder holds no other file of its extension.
  std::string PropertiesAloneNote(CNode* node, std::vector<CProperty*>& properties, const CString& name) const;
  // The speakers' sections that Root's Controller lines would make, were the
  // node named name to take properties: a Controller line naming no section of
  // the file makes one (named so, with its Speaker line), and one naming a node
  // that holds nothing but Speaker lines and free lines (MayBecomeSpeakerSection)
  // takes that node out of the tree, no link leading to it. Nothing for another
  // node than Root.
  struct SpeakerSections {
    std::vector<std::string> made;   // names of sections to make
    std::vector<CNode*> unlinked;    // nodes that become speakers' sections
  };
  SpeakerSections SpeakerSectionsFor(const CString& name, const std::vector<CProperty*>& properties) const;
  // Makes the sections, as trees of their own in the views, and takes the nodes
  // out of the tree (CNodePropertiesDialog's OK, once Root took its lines).
  void MakeSpeakerSections(const SpeakerSections& sections);
  // Whether node holds nothing a conversation says or follows (no child, no
  // line but Speaker lines and free lines), so that it may become a speaker's
  // section without a line of play going.
  bool MayBecomeSpeakerSection(const CNode* node) const;
  // Why node cannot move under newParent, as a box says it; empty when it can:
  // a speaker of a node the file's conversations would lead to then would have no
  // controller, or lines would name a node no conversation leads to any more.
  std::string MoveFault(const CNode* newParent, const CNode* node) const;
  // Renames node and every line of the file that names it, as the game reads
  // them (conversationfile::NameUseOf): its section line, the links to it (from
  // every parent, loops and topics included, and those naming it by this file's
  // title), EnableNode and DisableNode lines, AbortNode and ResumeNode lines,
  // Controller lines. Each keeps its other text (a comment, more tokens).
  // Rewrites: the lines to rewrite and their new values, as RenameLines found
  // them with the document as it is now in the folder; found here when null.
  void RenameNode(CNode* node, const CString& name, const std::vector<std::pair<CProperty*, std::string>>* rewrites = nullptr);
  // The lines of the document that a rename of node to name rewrites, and the
  // value each takes (see RenameNode), as the folder reads now (Reading).
  std::vector<std::pair<CProperty*, std::string>> RenameLines(const CNode* node, const CString& name) const;
  // Whether b holds the lines of a in a's order, as the folder reads them: the
  // same keys and values, standing alike among the links.
  static bool SameLines(const std::vector<CProperty*>& a, const std::vector<CProperty*>& b);
  // What the node's section is to the game: Root, a speaker's (a Controller line
  // of Root names it) or a node.
  conversationfile::SectionKind KindOf(const CNode* node) const;
  // The speakers' sections (those Root's Controller lines name), in file order.
  std::vector<CNode*> SpeakerSectionNodes() const;
  // The node of this file that a line key=value of the node from names, as the
  // game reads it; null when it names none here.
  CNode* NamedBy(const CNode* from, const CString& key, const CString& value) const;
  // The node named name exactly, else null.
  CNode* FindNode(std::string_view name) const;
  // A line that links to node (its parent's, else a NextNode or Conversation
  // line the game reads), as a box names it ("[A] NextNode=B"); empty when none.
  std::string LinkTo(const CNode* node) const;
  // The title a link names this file by (conversationfile::FileTitle of the path).
  std::string Title() const;
  // Before node takes properties (the node property dialog's list, in its
  // order): the lines among them that the save writes among the node's links
  // take their places there in the list's order, so that the game offers what
  // follows the node in the order the writer set, and every line is saved where
  // the list shows it. Each keeps a place a placed line of the list had; a line
  // below one comes right after it; those above every placed line stay above the
  // links.
  void OrderLinkLines(CNode* node, const std::vector<CProperty*>& properties) const;
  // The selected node's property dialog; OK refreshes it and marks the document.
  void EditNodeProperties();
  // After node took new lines: each node that a link line of node (of every
  // node, when everyNode: Root's lines say which sections are nodes) leads to
  // and that stands under no node, is no Root nor speaker's section, and is not
  // node or above it, becomes the child of the node whose line leads to it, the
  // first such line, as reading the saved file makes it. The line becomes that
  // link, which the save writes in the line's place (the node's lines and links
  // keep the order the save gave them), and the views show it. Returns how many
  // nodes became children.
  size_t LinkTypedLines(CNode* node, bool everyNode);
  // Moves node under newParent, with every line of its old parent linking to it
  // (the game reads several such lines as one link). TRUE when done or already
  // there; FALSE (no message) when newParent is node or one of its descendants;
  // FALSE with a box saying why when the game would not follow the link
  // (LinkFault), or the move would leave the conversations unplayable or lines
  // naming what the game no longer loads (MoveFault).
  BOOL ReparentNode(CNode* newParent, CNode* node);
  // Why a link from parent to child is one the game does not follow, as a box
  // says it; empty when it follows it: from a speaker's section (which reads no
  // link), to Root or to a speaker's section (no lines to say).
  std::string LinkFault(const CNode* parent, const CNode* child) const;
  // One speaker per speaker the Speaker values name (SpeakerName; names in other
  // letters are one, as the game reads them), by its first spelling, in node and
  // property order; every frame's script view lets go of the speaker it had
  // chosen.
  void RebuildSpeakers();
  // The node counter becomes one more than the highest node number (1 for an
  // empty document); the node view does this when it becomes active.
  void ResetNodeCounter() const;
  // The script properties dialog, over the sequence of the script view of the
  // frame the person works in.
  void ShowScriptProperties();
  void AddSpeaker() {}
  void DeleteSpeaker() {}
  void EditSpeakerProperties() {}

  // ---- the folder as the game reads it ----
  // The document's folder as the game reads it with the document as it stands
  // (PlayedFolder): made for the caller, or, while a ReadingHold is held, the
  // one made for the first caller since, as long as the folder's other files on
  // disk are as they were then. Never null.
  std::shared_ptr<const PlayedFolder> Reading() const;
  // The document's folder as the game reads it, for the checks of an edit that
  // makes the document name extra besides what it names now: the files that
  // bear on the document's reading (as it is and as the edit leaves it) and on
  // one another's, beside the document; else every file (Reading). A file of
  // the folder that neither names what they name nor is named by them, holds
  // none of their topics or targets, and holds the first speaker's section of
  // none of the speakers their lines name, reads and plays the same whatever
  // they hold: it is left out, so that an edit's checks cost what it touches,
  // not the folder. The checks that compare such a reading with the edit's
  // must find the same speakers' sections in both (SameControllers), else ask
  // Reading.
  std::shared_ptr<const PlayedFolder> ReadingFor(const PlayedFolder::Names& extra) const;
  // An edit changes the folder's speakers' sections: what ReadingFor knew of
  // them goes.
  void ForgetWholeControllers() const;
  // Reading, for an edit that changes the speakers' sections (ForgetWholeControllers).
  std::shared_ptr<const PlayedFolder> WholeReading() const;
  // The other files of the document's folder (PlayedFolder::OthersOf), kept
  // from one call to the next for as long as the document is open: each call
  // reads only the files added, changed or replaced on disk since the last.
  std::shared_ptr<const PlayedFolder::Others> FolderFiles() const;
  // How many times FolderFiles looked at the folder's files since the document
  // was made, and of those how many went over every file of the folder's
  // listing by its status: what a step of the checks costs in looks, for the
  // tests and the benchmark.
  size_t FolderLooks() const { return m_folderLookCount; }
  size_t FolderPasses() const { return m_folderPassCount; }
  // The folder read as before (a reading Reading gave) once node is named name,
  // every line of the document that names it following it: made once for all
  // the checks of one box while a reading is held.
  std::shared_ptr<const PlayedFolder> RenamedReading(const std::shared_ptr<const PlayedFolder>& before, const CNode* node,
                                                     const std::string& name) const;
  // Retargeted(before, renamed) for that renamed reading, found once for the
  // checks of the box as well; valid until the next call.
  const std::vector<Retarget>& RenamedRetargets(const std::shared_ptr<const PlayedFolder>& before, const CNode* node,
                                                const std::string& name) const;
  // Held for the length of a box in which the document does not change (the
  // node property box edits copies of the lines until its OK): the checks made
  // there share one reading of the folder, where each would read it whole.
  // Holds nest; the reading goes when the outermost ends.
  class ReadingHold {
   public:
    explicit ReadingHold(const CTalkwrightDoc& doc);
    ~ReadingHold();
    ReadingHold(const ReadingHold&) = delete;
    ReadingHold& operator=(const ReadingHold&) = delete;

   private:
    const CTalkwrightDoc& m_doc;
  };
  // The document is about to change while a ReadingHold is held: the reading
  // held goes, and none is kept until the holds end.
  void ForgetReading() const;
  // Held for the checks of one step (a box's OK): the folder's files are
  // looked at once for all of them (FolderFiles), not once a check, what another
  // program changes meanwhile being seen by the next step. Looks nest; the
  // files are looked at again once the outermost ends.
  class FolderLook {
   public:
    explicit FolderLook(const CTalkwrightDoc& doc);
    ~FolderLook();
    FolderLook(const FolderLook&) = delete;
    FolderLook& operator=(const FolderLook&) = delete;

   private:
    const CTalkwrightDoc& m_doc;
  };

 private:
  void ReadDefinitions();
  void Read(CArchive& ar);
  // The "no conversation found in" box naming ar's file and why (when given),
  // then CUserException.
  [[noreturn]] void RefuseAsNoConversation(CArchive& ar, const std::string& why = std::string());
  void Write(CArchive& ar) const;
  // title: the file's title, which a link's "File.Node" names this file by.
  void ResolveLinks(const std::string& title);
  void DeleteThisNode(CNode* node);
  // Before a save under the title newTitle: links that name this file by its
  // title of now name it without one, so that they still find their nodes here.
  void UnscopeLinksToThisFile(std::string_view newTitle);
  // Removes the nodes from the document and from every child list, then
  // destroys them.
  void DestroyNodes(const std::vector<CNode*>& doomed);

  std::string m_rawText;                // every line read, each with LF
  std::vector<std::string> m_headerLines;  // lines above the first section, as read
  std::vector<LineEndAsRead> m_headerLineEnds;  // and their ends
  bool m_byteOrderMark = false;         // the file read started with one; a save keeps it
  std::string m_lineEnd = "\n";         // see LineEnd
  bool m_finalLineEnd = true;           // see FinalLineEnd
  std::vector<std::string> m_soundFileChanges;  // see SoundFileChanges
  size_t m_soundFileChangeCount = 0;            // every change, named or not
  std::vector<CNode*> m_nodes;          // owned; creation and file order
  std::vector<CSpeaker*> m_speakers;    // owned
  std::vector<CProperty*> m_definitions;  // owned; Properties.txt order
  std::string m_definitionsPath;          // the Properties.txt read (or looked for)
  std::string m_definitionsFault;         // see DefinitionsFault
  // The first definition of each name, for a property line's key.
  std::unordered_map<std::string, size_t> m_definitionOf;
  // The views of a frame, made for it when it has none; null for a null frame.
  FrameViews* EntryFor(CFrameWnd* frame);
  const FrameViews* ActiveViews() const;

  std::vector<FrameViews> m_frameViews;  // one per frame on the document
  // See Reading and ReadingHold.
  mutable std::shared_ptr<const PlayedFolder> m_heldReading;
  mutable std::shared_ptr<const PlayedFolder::Others> m_folderFiles;  // see FolderFiles
  struct FolderWatch;  // see FolderFiles
  mutable std::shared_ptr<FolderWatch> m_folderWatch;
  struct WholeControllers;  // see ReadingFor
  mutable std::shared_ptr<WholeControllers> m_wholeControllers;
  // See RenamedReading: the reading held, renamed so.
  mutable std::shared_ptr<const PlayedFolder> m_renamedFrom, m_renamed;
  mutable const CNode* m_renamedNode = nullptr;
  mutable std::string m_renamedName;
  mutable std::shared_ptr<const std::vector<Retarget>> m_renamedRetargets;  // see RenamedRetargets
  // The last RenamedRetargets of a reading not kept, with the reading its lines are of.
  mutable std::pair<std::shared_ptr<const PlayedFolder>, std::shared_ptr<const std::vector<Retarget>>> m_lastRetargets;
  mutable int m_readingHolds = 0;        // ReadingHolds alive
  mutable int m_folderLooks = 0;         // FolderLooks alive
  mutable size_t m_folderLookCount = 0, m_folderPassCount = 0;  // see FolderLooks
  mutable bool m_lookedAtFolder = false;  // FolderFiles looked at the files since the first of them
  mutable bool m_readingForgotten = false;  // ForgetReading since the first of them
};
