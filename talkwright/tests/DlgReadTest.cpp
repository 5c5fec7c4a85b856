// Reading .dlg files: which lines make sections, properties, links and free
// text, how links become the tree, and Properties.txt itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include "TalkwrightTestApp.h"

namespace twtest {
namespace {

using DlgReadTest = FolderTest;

TEST_F(DlgReadTest, LinesBecomeSectionsPropertiesAndLinks) {
  struct Case {
    const char* what;
    std::string file;
    const char* model;  // Describe() of the document read
  } cases[] = {
      {"brackets inside a value stay in the value", "[Greet]\nLongText=Say [yes] now\n",
       "Greet: LongText=Say [yes] now\n"},
      {"a key without '=' is free text", "[A]\nSpeaker\n", "A: Speaker\n"},
      {"text after the key name is skipped", "[A]\nSpeakerName=Tobel\n", "A: Speaker=Tobel\n"},
      {"text between the name and '=' is ignored", "[A]\nSpeaker   Tobel = x\n", "A: Speaker=x\n"},
      {"comment lines stay free text", "[A]\n// Speaker=Tobel\n  //[None]\n", "A: // Speaker=Tobel|//[None]\n"},
      {"a longer key listed first wins", "[A]\nEnableNodeOnExit=B\nEnableNode=C\n",
       "A: EnableNodeOnExit=B|EnableNode=C\n"},
      {"a key inside a word does not match", "[A]\nPreDelay=2\nMyMood=3\n", "A: PreDelay=2|MyMood=3\n"},
      {"unknown lines are free text", "[A]\nHello there\n", "A: Hello there\n"},
      {"a section line may carry a comment", "[A] // first\nSpeaker=x\n[B]// x\nMood=1\n",
       "A: Speaker=x\nB: Mood=1\n"},
      {"the name ends at the first ']'", "[ A ] x ]\nMood=1\n", "A: Mood=1\n"},
      {"a '[' never closed is neither section nor property", "[ unclosed\n[A]\n[ unclosed\nMood=1\n",
       "A: Mood=1\n"},
      {"section names are trimmed; a repeated one adds to the current node",
       "[ A ]\nSpeaker=x\n[B]\n[A]\nMood=1\n", "A: Speaker=x\nB: Mood=1\n"},
      {"an empty section name", "[]\nMood=1\n", ": Mood=1\n"},
      {"lines before the first section set nothing", "Speaker=x\n\n[A]\n", "A:\n"},
      {"CR LF line ends", "[A]\r\nSpeaker=Tobel\r\n\r\n", "A: Speaker=Tobel\n"},
      {"CR line ends", "[A]\rSpeaker=Tobel\rNextNode=B\r\r[B]\rMood=1\r", "A: Speaker=Tobel -> B\nB<A: Mood=1\n"},
      {"line ends of all three kinds", "[A]\rSpeaker=Tobel\r\nNextNode=B\n\r[B]\n\rMood=1",
       "A: Speaker=Tobel -> B\nB<A: Mood=1\n"},
      {"SoundFile lines are dropped", "[A]\nLongText=Hi\nSoundFile=Q.A\n", "A: LongText=Hi\n"},
      {"the first parent wins; later links become NextNode properties",
       "[A]\nNextNode=B\n[C]\nNextNode=B\n[B]\n", "A: -> B\nC: NextNode=B\nB<A:\n"},
      {"Root's Conversation lines are links", "[Root]\nConversation=A\nController=Player\n[A]\n",
       "Root: Controller=Player -> A\nA<Root:\n"},
      {"links into other files are kept as their lines", "[A]\nNextNode=Tavern2.Start\n[Root]\nConversation=Other.Hi\n",
       "A: NextNode=Tavern2.Start\nRoot: Conversation=Other.Hi\n"},
      {"a node naming itself keeps the link as a property", "[A]\nNextNode=A\n", "A: NextNode=A\n"},
      {"two nodes naming each other", "[A]\nNextNode=B\n[B]\nNextNode=A\n", "A: -> B\nB<A: NextNode=A\n"},
      {"a longer loop closes at its last link", "[C]\nNextNode=A\n[A]\nNextNode=B\n[B]\nNextNode=C\n",
       "C: -> A\nA<C: -> B\nB<A: NextNode=C\n"},
  };
  for (const Case& c : cases) {
    CTalkwrightDoc doc;
    EXPECT_EQ(Describe(Load(doc, c.file)), c.model) << c.what;
    for (const CNode* n : doc.Nodes()) EXPECT_EQ(n->GetLinkCount(), 0) << c.what;
  }
}

TEST_F(DlgReadTest, WhatTheReaderAcceptsIsSavedAgain) {
  struct Case {
    const char* what;
    const char* file;
    const char* saved;
  } cases[] = {
      {"a commented section line", "[A] // first\nSpeaker=x\n[B] ; second\nMood=1\n",
       "[A]\nSpeaker=x\n\n[B]\nMood=1\n\n"},
      {"an unclosed '[' line", "[A]\n[ unclosed\nMood=1\n", "[A]\nMood=1\n\n"},
      {"brackets inside a value", "[A]\nLongText=Say [yes] now\n", "[A]\nLongText=Say [yes] now\nSoundFile=.A\n\n"},
  };
  for (const Case& c : cases) {
    CTalkwrightDoc doc;
    const std::string once = Save(Load(doc, c.file));
    EXPECT_EQ(once, c.saved) << c.what;
    CTalkwrightDoc again;
    EXPECT_EQ(Save(Load(again, once)), once) << c.what;
  }
}

TEST_F(DlgReadTest, SectionTextsAndRawText) {
  CTalkwrightDoc doc;
  Load(doc, "intro\n\n[A]\n  Speaker=x\n\n[B]\n[A]\nMood=1");
  ASSERT_EQ(doc.GetNodeCount(), 2);
  EXPECT_EQ(doc.GetNode(0)->GetSectionText(), "intro\r\n[A]\r\nSpeaker=x\r\n");
  EXPECT_EQ(doc.GetNode(1)->GetSectionText(), "[B]\r\n[A]\r\nMood=1\r\n");
  EXPECT_EQ(doc.GetRawText(), "intro\n\n[A]\n  Speaker=x\n\n[B]\n[A]\nMood=1\n");
}

TEST_F(DlgReadTest, ReadingStartsTheNodeNamesAfresh) {
  CNode::SetCounter(40);
  CTalkwrightDoc doc;
  Load(doc, "[Node000]\n[Node001]\n[X]\n");
  // The nodes were made with the counter from 0; names in use were skipped.
  EXPECT_EQ(doc.GetNode(0)->GetNumber(), 0);
  EXPECT_EQ(doc.GetNode(2)->GetNumber(), 2);
  CNode fresh;
  EXPECT_EQ(fresh.GetName(), "Node003");
}

TEST_F(DlgReadTest, PropertyDefinitions) {
  WriteFile(Path("Properties.txt"), "Speaker=name\n\nNoEquals\n=empty name\n  Mood = y \r\nNextNode=node\n");
  CTalkwrightDoc doc;
  ASSERT_EQ(doc.GetDefinitionCount(), 3);
  EXPECT_EQ(doc.GetDefinition(1)->GetName(), "Mood");
  EXPECT_EQ(doc.GetDefinition(1)->GetDefinition(), "Mood = y");
  EXPECT_EQ(doc.GetDefinition(1)->GetValue(), "");
  // The skipped lines do not turn other lines into nameless properties.
  Load(doc, "[A]\nMood=2\nOther=3\nNextNode=B\n[B]\n");
  EXPECT_EQ(Describe(doc), "A: Mood=2|Other=3 -> B\nB<A:\n");
  EXPECT_EQ(doc.GetNode(0)->GetProperty(0)->GetDefinition(), "Mood = y");
  EXPECT_EQ(doc.GetNode(0)->GetProperty(1)->GetDefinition(), "");
}

TEST_F(DlgReadTest, WithoutPropertiesTxtEveryLineIsText) {
  unlink(Path("Properties.txt").c_str());
  win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
  CTalkwrightDoc doc;
  EXPECT_EQ(win32::ScriptedUser::History().back().text, "Unable to open file Properties.txt");
  EXPECT_EQ(doc.GetDefinitionCount(), 0);
  Load(doc, "[A]\nNextNode=B\nSoundFile=x\n[B]\n");
  EXPECT_EQ(Describe(doc), "A: NextNode=B|SoundFile=x\nB:\n");
}

// The matcher against the rule it stands for: try each definition in order.
TEST(PropertyMatcherTest, FirstDefinitionInOrderMatches) {
  PropertyMatcher matcher;
  matcher.Build({"Text", "LongText", "", "Speaker", "Delay", "Speaker"});
  struct Case {
    const char* line;
    int definition;
    const char* value;
  } cases[] = {
      {"LongText=abc", 1, "abc"},         // Text's first occurrence follows 'g'
      {"Text=abc", 0, "abc"},
      {"x Text y=1", 0, "1"},
      {"Speaker=a Delay=3", 3, "a Delay=3"},  // the earlier definition wins
      {"Delay Speaker=1", 3, "1"},           // the definition listed first, not the word first on the line
      {"xDelay Delay=1", -1, ""},            // first occurrence inside a word
      {"Speaker", -1, ""},
      {"=Speaker", -1, ""},
      {"\tSpeaker\t=v", 3, "v"},
  };
  for (const Case& c : cases) {
    PropertyMatcher::Match m = matcher.Find(c.line);
    EXPECT_EQ(m.definition, c.definition) << c.line;
    if (m.definition >= 0) {
      EXPECT_EQ(std::string(c.line).substr(m.valueStart), c.value) << c.line;
    }
  }
}

}  // namespace
}  // namespace twtest
