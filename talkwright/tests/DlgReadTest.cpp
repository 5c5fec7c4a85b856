// Reading .dlg files: which lines make sections, properties, links and free
// text, how links become the tree, and Properties.txt itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include "TalkwrightTestApp.h"

namespace twtest {
namespace {

using DlgReadTest = FolderTest;

// Each case is read into a fresh document and printed by Describe: "Name: p|q -> X Y" lists a
// node's lines joined by '|' and its children after "->", and "B<A:" marks A as B's parent.
TEST_F(DlgReadTest, LinesBecomeSectionsPropertiesAndLinks) {
  struct Case {
    const char* what;
    std::string file;
    // For example, "[A]\nNextNode=B\n[B]\n" gives "A: -> B\nB<A:\n": the NextNode line became the
    // child B and no longer shows as a line.
    const char* model;  // Describe() of the document read
  } cases[] = {
      {"brackets inside a value stay in the value", "[Greet]\nLongText=Say [yes] now\n",
       "Greet: LongText=Say [yes] now\n"},
      {"a key without '=' is free text", "[A]\nSpeaker\n", "A: Speaker\n"},
      {"a key is matched whole: a longer one is free text", "[A]\nSpeakerName=Tobel\nLongTextDraft=x\n",
       "A: SpeakerName=Tobel|LongTextDraft=x\n"},
      {"a key is the whole text before '='", "[A]\nSpeaker   Tobel = x\nLongText=Ask the Speaker: 2+2=4.\n",
       "A: Speaker   Tobel = x|LongText=Ask the Speaker: 2+2=4.\n"},
      {"blanks and tabs around a key and a value go", "[A]\n \tSpeaker = Tobel\t\nLongText=\tHello\tthere \n",
       "A: Speaker=Tobel|LongText=Hello\tthere\n"},
      {"comment lines stay free text, as written", "[A]\n// Speaker=Tobel\n  //[None]\n; Enabled=True\n ;NextNode=B\n[B]\n",
       "A: // Speaker=Tobel|  //[None]|; Enabled=True| ;NextNode=B\nB:\n"},
      {"a longer key listed first wins", "[A]\nEnableNodeOnExit=B\nEnableNode=C\n",
       "A: EnableNodeOnExit=B|EnableNode=C\n"},
      {"a key inside a word does not match", "[A]\nPreDelay=2\nMyMood=3\n", "A: PreDelay=2|MyMood=3\n"},
      {"unknown lines are free text", "[A]\nHello there\n", "A: Hello there\n"},
      {"a section line may carry a comment", "[A] // first\nSpeaker=x\n[B]// x\nMood=1\n",
       "A: Speaker=x\nB: Mood=1\n"},
      {"text after the ']' that is no comment makes no section", "[A]\n[ B ] x ]\n[todo] record again\n[C]]\nMood=1\n",
       "A: [ B ] x ]|[todo] record again|[C]]|Mood=1\n"},
      {"a '[' never closed is free text", "[ unclosed\n[A]\n[ unclosed\nMood=1\n", "A: [ unclosed|Mood=1\n"},
      {"section names are trimmed; a repeated one adds its line and its lines to the node of the first",
       "[ A ]\nSpeaker=x\n[B]\n  [A]\t// again\nMood=1\n", "A: Speaker=x|  [A]\t// again|Mood=1\nB:\n"},
      {"a byte-order mark is skipped", "\xEF\xBB\xBF[Root]\nController=Player\nConversation=A\n[A]\n",
       "Root: Controller=Player -> A\nA<Root:\n"},
      {"a link's name ends before a comment, a blank or a tab", "[A]\nNextNode=B // the end\nNextNode=C\t\n[B]\n[C]\n",
       "A: -> B C\nB<A:\nC<A:\n"},
      {"an empty section name", "[]\nMood=1\n", ": Mood=1\n"},
      {"lines before the first section set nothing", "Speaker=x\n\n[A]\n", "A:\n"},
      {"CR LF line ends", "[A]\r\nSpeaker=Tobel\r\n\r\n", "A: Speaker=Tobel\n"},
      {"CR line ends", "[A]\rSpeaker=Tobel\rNextNode=B\r\r[B]\rMood=1\r", "A: Speaker=Tobel -> B\nB<A: Mood=1\n"},
      // An empty line between two lines of a section is a line of its own.
      {"line ends of all three kinds", "[A]\rSpeaker=Tobel\r\nNextNode=B\n\r[B]\n\rMood=1",
       "A: Speaker=Tobel -> B\nB<A: |Mood=1\n"},
      {"SoundFile lines are dropped", "[A]\nLongText=Hi\nSoundFile=Q.A\n", "A: LongText=Hi\n"},
      {"the first parent wins; later links become NextNode properties",
       "[A]\nNextNode=B\n[C]\nNextNode=B\n[B]\n", "A: -> B\nC: NextNode=B\nB<A:\n"},
      {"Root's Conversation lines are links", "[Root]\nConversation=A\nController=Player\n[A]\n",
       "Root: Controller=Player -> A\nA<Root:\n"},
      {"links into other files are kept as their lines", "[A]\nNextNode=Tavern2.Start\n[Root]\nConversation=Other.Hi\n",
       "A: NextNode=Tavern2.Start\nRoot: Conversation=Other.Hi\n"},
      {"Conversation links only in Root, NextNode only elsewhere: the other key is a line",
       "[Root]\nNextNode=A\nConversation=B\n[A]\nConversation=B\nNextNode=C\n[B]\n[C]\n",
       "Root: NextNode=A -> B\nA: Conversation=B -> C\nB<Root:\nC<A:\n"},
      {"a link's file part names another file, even one holding the node's name",
       "[A]\nNextNode=Bye.1\nNextNode=Yes, please\n[Bye.1]\n[Yes, please]\n[Yes]\n", "A: NextNode=Bye.1 -> Yes\nBye.1:\nYes, please:\nYes<A:\n"},
      {"a node naming itself keeps the link as a property", "[A]\nNextNode=A\n", "A: NextNode=A\n"},
      {"two nodes naming each other", "[A]\nNextNode=B\n[B]\nNextNode=A\n", "A: -> B\nB<A: NextNode=A\n"},
      {"a longer loop closes at its last link", "[C]\nNextNode=A\n[A]\nNextNode=B\n[B]\nNextNode=C\n",
       "C: -> A\nA<C: -> B\nB<A: NextNode=C\n"},
  };
  for (const Case& c : cases) {
    // A new document for every case keeps one case's nodes, parents and links from reaching the
    // next.
    CTalkwrightDoc doc;
    EXPECT_EQ(Describe(Load(doc, c.file)), c.model) << c.what;
    // Whatever the case, reading must leave GetLinkCount at 0 on every node: each link line shows
    // either as a child or as a kept line.
    for (const CNode* n : doc.Nodes()) EXPECT_EQ(n->GetLinkCount(), 0) << c.what;
  }
}

// A saved file, read and saved again, must give the same bytes, so the save is checked for being
// stable as well as for its content.
TEST_F(DlgReadTest, WhatTheReaderAcceptsIsSavedAgain) {
  struct Case {
    const char* what;
    const char* file;
    const char* saved;
  } cases[] = {
      // A file without empty lines between its sections is saved without them.
      {"a commented section line", "[A] // first\nSpeaker=x\n[B] ; second\nMood=1\n",
       "[A] // first\nSpeaker=x\n[B] ; second\nMood=1\n"},
      {"an unclosed '[' line", "[A]\n[ unclosed\nMood=1\n", "[A]\n[ unclosed\nMood=1\n"},
      {"a header comment and a byte-order mark", "\xEF\xBB\xBF// Market\n\n; by hand\n[Root]\nConversation=A\n[A]\n",
       "\xEF\xBB\xBF// Market\n\n; by hand\n[Root]\nConversation=A\n[A]\n"},
      {"links keep their keys, comments and order", "[A]\nNextNode=B\nNextNode=C // last\n\n[B]\nNextNode=C\n\n[C]\n\n",
       "[A]\nNextNode=B\nNextNode=C // last\n\n[B]\nNextNode=C\n\n[C]\n\n"},
      {"a link to a node with a parent stays after the child link before it",
       "[Root]\nConversation=A\n[X]\nNextNode=B\n[A]\nNextNode=C\nNextNode=B\nNextNode=D\n[B]\n[C]\n[D]\n",
       "[Root]\nConversation=A\n[X]\nNextNode=B\n[A]\nNextNode=C\nNextNode=B\nNextNode=D\n[B]\n[C]\n[D]\n"},
      {"a repeated topic line stays", "[Root]\nConversation=Start\nConversation=Start\n\n[Start]\n",
       "[Root]\nConversation=Start\nConversation=Start\n\n[Start]\n"},
      {"brackets inside a value", "[A]\nLongText=Say [yes] now\n", "[A]\nLongText=Say [yes] now\nSoundFile=.A\n"},
      {"empty lines inside sections, and several", "[A]\n\nMood=1\n\n\n\n[B]\nMood=2\n\n\n", "[A]\n\nMood=1\n\n\n\n[B]\nMood=2\n\n\n"},
  };
  for (const Case& c : cases) {
    CTalkwrightDoc doc;
    // Save is given no path here, so the generated SoundFile line has an empty title:
    // "LongText=Say [yes] now" gains "SoundFile=.A".
    const std::string once = Save(Load(doc, c.file));
    EXPECT_EQ(once, c.saved) << c.what;
    // A second document reads the first save, so nothing from the first read can carry over into
    // the second save.
    CTalkwrightDoc again;
    EXPECT_EQ(Save(Load(again, once)), once) << c.what;
  }
}

// The document keeps three views of the file: each node's section text, the header lines before
// the first section, and the raw text.
TEST_F(DlgReadTest, SectionTextsAndRawText) {
  CTalkwrightDoc doc;
  Load(doc, "intro\n\n[A]\n  Speaker=x\n\n[B]\n[A]\nMood=1");
  ASSERT_EQ(doc.GetNodeCount(), 2);
  // The repeated [A] section and its line join node 0, written with CR LF ends; the indent before
  // Speaker is gone and the empty line before [B] is not kept.
  EXPECT_EQ(doc.GetNode(0)->GetSectionText(), "[A]\r\nSpeaker=x\r\n[A]\r\nMood=1\r\n");
  EXPECT_EQ(doc.GetNode(1)->GetSectionText(), "[B]\r\n");
  // The two lines before the first section, the empty one included, are the header.
  EXPECT_EQ(doc.HeaderLines(), (std::vector<std::string>{"intro", ""}));
  // The raw text keeps the indent and the empty line, and gains a line end after the last line
  // "Mood=1", which had none.
  EXPECT_EQ(doc.GetRawText(), "intro\n\n[A]\n  Speaker=x\n\n[B]\n[A]\nMood=1\n");
}

TEST_F(DlgReadTest, ReadingStartsTheNodeNamesAfresh) {
  // The counter is set to 40 only to show that reading resets it: the nodes read are then numbered
  // from 0, not from 40.
  CNode::SetCounter(40);
  CTalkwrightDoc doc;
  Load(doc, "[Node000]\n[Node001]\n[X]\n");
  // The nodes were made with the counter from 0; names in use were skipped.
  EXPECT_EQ(doc.GetNode(0)->GetNumber(), 0);
  EXPECT_EQ(doc.GetNode(2)->GetNumber(), 2);
  CNode fresh;
  // The three nodes took numbers 0 to 2, so the next new node gets number 3, written with three
  // digits as "Node003".
  EXPECT_EQ(fresh.GetName(), "Node003");
  // A name in other letters is the same name to the game: it is skipped too.
  Load(doc, "[node000]\n[NODE001]\n[X]\n");
  CNode other;
  // "node000" and "NODE001" still count as names in use, so names are compared without regard to
  // case.
  EXPECT_EQ(other.GetName(), "Node003");
}

// Properties.txt holds, besides the lines of the case, every other key the editor reads, so the
// document accepts the file and has no fault to report.
TEST_F(DlgReadTest, PropertyDefinitions) {
  // The names the editor reads itself, after the lines of the case (a file
  // without them is damaged, and reads no conversation).
  std::string others;
  for (const char* key : CTalkwrightDoc::kKeysTheEditorReads)
    if (std::string(key) != "Speaker" && std::string(key) != "NextNode") others += std::string(key) + "=x\n";
  // The empty line, "NoEquals" and "=empty name" make no definitions. This leaves Speaker, Mood
  // and NextNode, plus the 13 other keys, which gives the count of 3 + 13 checked below.
  WriteFile(Path("Properties.txt"), "Speaker=name\n\nNoEquals\n=empty name\n  Mood = y \r\nNextNode=node\n" + others);
  CTalkwrightDoc doc;
  ASSERT_EQ(doc.DefinitionsFault(), "");
  ASSERT_EQ(doc.GetDefinitionCount(), 3 + 13);
  EXPECT_EQ(doc.GetDefinition(1)->GetName(), "Mood");
  // The definition is its whole line with the blanks around it and the CR removed, while the name
  // is only the text before '=' with its blanks removed; the value is empty.
  EXPECT_EQ(doc.GetDefinition(1)->GetDefinition(), "Mood = y");
  EXPECT_EQ(doc.GetDefinition(1)->GetValue(), "");
  // The skipped lines do not turn other lines into nameless properties.
  Load(doc, "[A]\nMood=2\nOther=3\nNextNode=B\n[B]\n");
  EXPECT_EQ(Describe(doc), "A: Mood=2|Other=3 -> B\nB<A:\n");
  // Mood is defined, so its property carries the definition line; Other is not, so it carries an
  // empty one.
  EXPECT_EQ(doc.GetNode(0)->GetProperty(0)->GetDefinition(), "Mood = y");
  EXPECT_EQ(doc.GetNode(0)->GetProperty(1)->GetDefinition(), "");

  // A byte-order mark an editor put before the first definition is not part of its name.
  WriteFile(Path("Properties.txt"), std::string("\xEF\xBB\xBF") + "Speaker=name\nMood=y\nNextNode=node\n" + others);
  // A new document reads Properties.txt again, this time with the byte-order mark in front.
  CTalkwrightDoc marked;
  ASSERT_EQ(marked.DefinitionsFault(), "");
  ASSERT_EQ(marked.GetDefinitionCount(), 3 + 13);
  // Without the mark removed, the first name would not match "Speaker" and its lines would be free
  // text.
  EXPECT_EQ(marked.GetDefinition(0)->GetName(), "Speaker");
  EXPECT_EQ(marked.GetDefinition(0)->GetDefinition(), "Speaker=name");
  Load(marked, "[A]\nSpeaker=Tobel\n");
  EXPECT_EQ(marked.GetNode(0)->GetProperty(0)->GetDefinition(), "Speaker=name");
}

TEST_F(DlgReadTest, WithoutPropertiesTxtEveryLineIsText) {
  unlink(Path("Properties.txt").c_str());
  // The box that reports the missing file needs an answer, so IDOK is queued before the
  // constructor shows the box.
  win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
  CTalkwrightDoc doc;
  EXPECT_EQ(win32::ScriptedUser::History().back().text, "Unable to open file Properties.txt");
  EXPECT_EQ(doc.GetDefinitionCount(), 0);
  // With no definitions, no key is known: NextNode makes no link, so B has no parent, and
  // SoundFile is kept as a line instead of being dropped.
  Load(doc, "[A]\nNextNode=B\nSoundFile=x\n[B]\n");
  EXPECT_EQ(Describe(doc), "A: NextNode=B|SoundFile=x\nB:\n");
}

}  // namespace
}  // namespace twtest
