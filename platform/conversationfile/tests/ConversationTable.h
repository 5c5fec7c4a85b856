// The conversation files that the editor and the runtime must read alike, one
// table for both: each row is a file and the conversation it holds, as the game
// plays it. The editor's tests read each row and save it, and the runtime plays
// the original and the saved file; the runtime's tests read each row.
//
// The conversation is written one tree after the other: "[topic]", then every
// node reached from the topic's root, depth first, links in file order, each
// node once: "name=LongText>next,next". Links to missing sections are left out,
// as the runtime leaves them out.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "conversationfile/ConversationFile.h"

namespace conversationtable {

struct Row {
  std::string what;
  std::string text;   // the file
  std::string nodes;  // the conversation it holds
};

// The Root section of most rows: the speakers and one topic, then the
// speakers' sections.
inline std::string Speakers() { return "[Tobel]\nSpeaker=Tobel\n[PLAYER]\nSpeaker=PLAYER\n"; }
inline std::string Root(const std::string& Topic = "Start") {
  return "[Root]\nController=Tobel\nController=PLAYER\nConversation=" + Topic + "\n" + Speakers();
}

// A chain of Count nodes, each linked to the next, and the conversation it holds.
inline std::string Chain(int Count) {
  std::string text = Root("N0");
  for (int i = 0; i < Count; ++i) {
    const std::string n = std::to_string(i);
    text += "[N" + n + "]\nSpeaker=Tobel\nEnabled=True\nLongText=Line " + n + "\n";
    if (i + 1 < Count) text += "NextNode=N" + std::to_string(i + 1) + "\n";
  }
  return text;
}
inline std::string ChainNodes(int Count) {
  std::string nodes = "[N0]\n";
  for (int i = 0; i < Count; ++i)
    nodes += "N" + std::to_string(i) + "=Line " + std::to_string(i) + ">" + (i + 1 < Count ? "N" + std::to_string(i + 1) : "") + "\n";
  return nodes;
}

// The same lines ended by CR LF or by CR alone.
inline std::string WithLineEnds(const std::string& Text, const std::string& End) {
  std::string out;
  for (char c : Text) {
    if (c == '\n') out += End;
    else out += c;
  }
  return out;
}

// What the runtime reads of a file, as text: each section in the order of its
// first line, a repeated one joined to the first, then its key lines as
// "key=text" grouped by key, each key's in file order (the runtime asks a
// section for a key's first value or for all of them in order, never across
// keys). SoundFile lines are left out: the editor writes them anew.
inline std::string GameReading(const std::string& Bytes) {
  std::vector<std::string> order;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> sections;
  std::string current;
  bool inSection = false;
  conversationfile::ForEachLine(Bytes, [&](std::string_view text) {
    const conversationfile::Line line = conversationfile::ReadLine(text);
    if (line.Kind == conversationfile::LineKind::Section) {
      current = std::string(line.Name);
      inSection = true;
      if (!sections.count(current)) order.push_back(current);
      sections[current];
    } else if (inSection && line.Kind == conversationfile::LineKind::Property && line.Name != "SoundFile") {
      sections[current][std::string(line.Name)].emplace_back(conversationfile::ValueText(line.Value));
    }
  });
  std::string out;
  for (const std::string& name : order) {
    out += "[" + name + "]\n";
    for (const auto& [key, values] : sections[name])
      for (const std::string& v : values) out += key + "=" + v + "\n";
  }
  return out;
}

inline std::vector<Row> Rows() {
  const std::string bye = "Speaker=Tobel\nEnabled=True\nLongText=Farewell.\n";
  const std::string start = "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=Bye\n";
  const std::string helloBye = "[Start]\nStart=Hello.>Bye\nBye=Farewell.>\n";
  const std::string choices =
      "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Pick one.\nNextNode=A\nNextNode=B\n"
      "[A]\nSpeaker=PLAYER\nEnabled=True\nLongText=The first.\nNextNode=AfterA\n"
      "[B]\nSpeaker=PLAYER\nEnabled=True\nLongText=The second.\nNextNode=AfterB\n"
      "[AfterA]\nSpeaker=Tobel\nEnabled=True\nLongText=You took the first.\n"
      "[AfterB]\nSpeaker=Tobel\nEnabled=True\nLongText=You took the second.\n";
  const std::string choiceNodes =
      "[Start]\nStart=Pick one.>A,B\nA=The first.>AfterA\nAfterA=You took the first.>\n"
      "B=The second.>AfterB\nAfterB=You took the second.>\n";
  std::vector<Row> rows = {
      {"a plain conversation", Root() + start + "[Bye]\n" + bye, helloBye},
      {"a comment after a section line", Root() + start + "[Bye] // farewell\n" + bye, helloBye},
      {"a blank after a section line", Root() + start + "[Bye] \n" + bye, helloBye},
      {"blanks before a section line", Root() + start + "  [Bye]\n" + bye, helloBye},
      {"blanks inside the brackets", Root() + start + "[ Bye ]\n" + bye, helloBye},
      {"tabs and a ';' comment around a section line", Root() + start + "\t[Bye]\t; the end\n" + bye, helloBye},
      {"a second ']' makes no section", Root() + start + "[Bye]]\n" + bye, "[Start]\nStart=Hello.>\n"},
      {"brackets inside a value", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Say [yes] now.\nNextNode=Bye\n[Bye]\n" + bye,
       "[Start]\nStart=Say [yes] now.>Bye\nBye=Farewell.>\n"},
      {"a bracketed note inside a section", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\n[todo] record again\nLongText=Hello.\nNextNode=Bye\n[Bye]\n" + bye,
       helloBye},
      {"commented-out lines", Root() +
           "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Pick one.\nNextNode=A\n; NextNode=Secret\n// NextNode=B\nNextNode=B\n"
           "[A]\nSpeaker=PLAYER\nLongText=The first.\n; Enabled=True\n"
           "[B]\nSpeaker=PLAYER\nEnabled=True\nLongText=The second.\n[Secret]\nSpeaker=Tobel\nEnabled=True\nLongText=Hidden.\n",
       "[Start]\nStart=Pick one.>A,B\nA=The first.>\nB=The second.>\n"},
      {"a key's name inside a value", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Ask the Speaker: 2+2=4.\nNextNode=Bye\n[Bye]\n" + bye,
       "[Start]\nStart=Ask the Speaker: 2+2=4.>Bye\nBye=Farewell.>\n"},
      {"a longer key before the key", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongTextDraft=A draft.\nLongText=Hello.\nNextNode=Bye\n[Bye]\n" + bye,
       helloBye},
      {"a comment after a link", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=Bye // the end\n[Bye]\n" + bye, helloBye},
      {"tabs in values", Root() + "[Start]\nSpeaker=Tobel\t\nEnabled=True\nLongText=\tHello\tthere.\t\nNextNode=Bye\t\n[Bye]\n" + bye,
       "[Start]\nStart=Hello\tthere.>Bye\nBye=Farewell.>\n"},
      {"a repeated section", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\n[Bye]\n" + bye + "[Start]\nLongText=Not said.\nNextNode=Bye\n",
       helloBye},
      {"a link to a node with a parent, after a child link", Root() + "[Other]\nNextNode=B\n" + choices, choiceNodes},
      {"link keys as written", "[Root]\nController=Tobel\nController=PLAYER\nConversation=Start\nNextNode=Bye\n" + Speakers() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nConversation=Side\nNextNode=Bye\n[Bye]\n" + bye +
           "[Side]\nSpeaker=Tobel\nEnabled=True\nLongText=Aside.\n",
       helloBye},
      {"a node named Root's way", "[Root]\nController=Tobel\nConversation=Start\n[Tobel]\nSpeaker=Tobel\n[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=Root2\n"
           "[Root2]\nSpeaker=Tobel\nEnabled=True\nLongText=Again.\nConversation=Start\n",
       "[Start]\nStart=Hello.>Root2\nRoot2=Again.>\n"},
      {"a repeated topic line", "[Root]\nController=Tobel\nController=PLAYER\nConversation=Start\nConversation=Start\n" + Speakers() + choices, choiceNodes},
      {"CR LF line ends", WithLineEnds(Root() + choices, "\r\n"), choiceNodes},
      {"CR line ends", WithLineEnds(Root() + choices, "\r"), choiceNodes},
      {"a byte-order mark", "\xEF\xBB\xBF" + Root() + start + "[Bye]\n" + bye, helloBye},
      {"a header comment", "// The market, by hand.\n; second draft\n\n" + Root() + start + "[Bye]\n" + bye, helloBye},
      {"a comment after a speaker", Root() + "[Start]\nSpeaker=Tobel // the innkeeper\nEnabled=True\nLongText=Hello.\nNextNode=Bye\n[Bye]\n" + bye,
       helloBye},
      {"links a node's name cannot give",
       Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=Bye.1\nNextNode=Gladly, please\nNextNode=a // b\n"
           "[Bye.1]\n" + bye + "[Gladly, please]\nSpeaker=Tobel\nEnabled=True\nLongText=Never.\n[a // b]\n" + bye +
           "[Gladly]\nSpeaker=Tobel\nEnabled=True\nLongText=Gladly.\n",
       "[Start]\nStart=Hello.>Gladly\nGladly=Gladly.>\n"},
      // The rows are read as the file T.dlg.
      {"a link naming the file it is in", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=T.Bye\n[Bye]\n" + bye,
       helloBye},
      {"a link naming the file it is in in other letters", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=t.Bye\n[Bye]\n" + bye,
       helloBye},
      {"a topic naming the file it is in", Root("T.Start") + start + "[Bye]\n" + bye, helloBye},
      {"a repeated section line with a comment",
       Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\n[Bye]\n" + bye + "[Start] // second draft\nNextNode=Bye\n", helloBye},
      {"a byte-order mark and a header comment, CR LF", WithLineEnds("\xEF\xBB\xBF// Notes\n" + Root() + start + "[Bye]\n" + bye, "\r\n"),
       helloBye},
      {"a player's line of a priority below 0",
       Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Pick one.\nNextNode=A\nNextNode=B\n"
                "[A]\nSpeaker=PLAYER\nEnabled=True\nPriority=-1\nLongText=Never said.\n[B]\nSpeaker=PLAYER\nEnabled=True\nLongText=The second.\n",
       "[Start]\nStart=Pick one.>A,B\nA=Never said.>\nB=The second.>\n"},
      {"times past the size a float clock stops moving at",
       Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nAudioDuration=1048577\nDelay=1e9\nNextNode=Bye\n[Bye]\nPreDelay=1048575\n" + bye,
       helloBye},
      {"a condition on a name field", Root() + start + "[Bye]\nCondition='Tobel'.Faction == Watch\n" + bye, helloBye},
      {"a repeated section line with tabs in its brackets and a comment, CR line ends",
       WithLineEnds(Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\n[Bye]\n" + bye + "[Start\t] // second draft\nNextNode=Bye\n", "\r"),
       helloBye},
      {"comments after numbers, a condition, a sound file and a section line",
       Root() + "[Start]\nSpeaker=Tobel // the innkeeper\nEnabled=True\nLongText=Hello. // said whole\nPriority=5 // high\nDelay=1 // a wait\n"
                "Condition='Tobel'.Mood >= 0 // always\nSoundFile=Old.Start // recorded\nNextNode=Bye\n[Bye\t \t]\t// tabs\n" + bye,
       "[Start]\nStart=Hello. // said whole>Bye\nBye=Farewell.>\n"},
      // Root and the sections Root's Controller lines name are no lines to say:
      // no link reaches them, whatever they hold.
      {"a link to a speaker's section",
       "[Root]\nController=Mara\nController=PLAYER\nConversation=Start\n[Mara]\nSpeaker=Mara\nEnabled=True\nLongText=I am Mara.\n"
       "[PLAYER]\nSpeaker=PLAYER\n[Start]\nSpeaker=Mara\nEnabled=True\nLongText=Hello.\nNextNode=Mara\nNextNode=Bye\n"
       "[Bye]\nSpeaker=Mara\nEnabled=True\nLongText=Farewell.\n",
       helloBye},
      {"a link to a speaker's section by the file's name",
       Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=T.Tobel // the innkeeper\nNextNode=Bye\n[Bye]\n" + bye,
       helloBye},
      {"a link to Root",
       "[Root]\nController=Tobel\nController=PLAYER\nConversation=Start\nSpeaker=Tobel\nEnabled=True\nLongText=The root speaks.\n" +
           Speakers() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=Root\nNextNode=Bye\n[Bye]\n" + bye,
       helloBye},
      {"a topic naming a speaker's section and one naming Root",
       "[Root]\nController=Tobel\nController=PLAYER\nConversation=Tobel\nConversation=Root\nConversation=Start\n" + Speakers() + start +
           "[Bye]\n" + bye,
       helloBye},
      {"a link of the form .Node names no file", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=.Bye\n[Bye]\n" + bye,
       "[Start]\nStart=Hello.>\n"},
  };
  for (int count : {999, 1000, 1001, 100000})
    rows.push_back({"a chain of " + std::to_string(count) + " nodes", Chain(count), ChainNodes(count)});
  return rows;
}

// Files that are no conversation to either program: each is refused whole.
inline std::vector<Row> RefusedRows() {
  const std::string nul(1, '\0');
  return {
      {"a NUL byte in a comment", Root() + "// draft" + nul + "\n[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\n", ""},
      {"a NUL byte in a line", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello" + nul + " world\n", ""},
      {"a NUL byte in a comment, CR line ends", WithLineEnds(Root() + "// draft" + nul + "\n[Start]\nSpeaker=Tobel\nLongText=Hello.\n", "\r"), ""},
      {"a NUL byte at the end", Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\n" + nul, ""},
  };
}

}  // namespace conversationtable
