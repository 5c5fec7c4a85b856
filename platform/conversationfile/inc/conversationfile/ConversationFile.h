// How a conversation file (.dlg) reads, for the editor and the runtime alike: one
// size limit, one byte-order mark, one reading of each line and of each value.
// A file that the editor opens and saves without an edit therefore plays as it
// did, and what the editor shows is what the game plays.
//
// A line (textline::LineEnd splits them) is, without the blanks and tabs around it:
//   - empty: a blank line;
//   - "//..." or ";...": a comment;
//   - "[" name "]", optionally followed by a comment ("//..." or ";..."): a section
//     line; the name is the text between the brackets without blanks and tabs
//     around it, and holds no '[' or ']'. A repeated name adds its lines to the
//     section of the first;
//   - anything else holding '=': a property; its key is the text before the first
//     '=' without blanks and tabs around it (matched exactly, from the start of
//     the line), its value everything after that '=';
//   - anything else: text, which sets nothing.
// Lines before the first section belong to no section.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "textline/LineEnd.h"

namespace conversationfile {

// The largest conversation file read or written, in bytes: far above any written
// by hand, low enough that reading one stays within a few times its size in
// memory. A larger file is refused whole, before any of it is read; a save that
// would pass it is refused before the file on disk is touched.
constexpr uint64_t kMaxConversationBytes = uint64_t(16) << 20;

// The byte-order mark, as every reader of text files skips it.
using textline::ByteOrderMarkSize;
using textline::kByteOrderMark;

// The blanks of a line and of a value: space and tab.
inline bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// S without the blanks and tabs around it.
inline std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Whether S starts a comment: "//" or ';'.
inline bool IsComment(std::string_view S) { return S.starts_with("//") || S.starts_with(';'); }

enum class LineKind : uint8_t { Blank, Comment, Section, Property, Text };

// One line as read. Name and Value are views into the line.
struct Line {
  LineKind Kind = LineKind::Blank;
  std::string_view Name;   // a section's name, or a property's key
  std::string_view Value;  // a property's value: everything after the first '='
};

// Whether the line is a section line; if so, *Name is its name.
inline bool IsSectionLine(std::string_view Text, std::string_view* Name) {
  std::string_view t = Trim(Text);
  if (!t.starts_with('[')) return false;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  std::string_view name = t.substr(1, close - 1);
  if (name.find('[') != std::string_view::npos) return false;
  std::string_view after = Trim(t.substr(close + 1));
  if (!after.empty() && !IsComment(after)) return false;
  if (Name) *Name = Trim(name);
  return true;
}

// What one line of a file is (the line without its line end).
inline Line ReadLine(std::string_view Text) {
  Line line;
  std::string_view t = Trim(Text);
  if (t.empty()) return line;
  if (IsComment(t)) {
    line.Kind = LineKind::Comment;
    return line;
  }
  if (IsSectionLine(t, &line.Name)) {
    line.Kind = LineKind::Section;
    return line;
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    line.Kind = LineKind::Text;
    return line;
  }
  line.Kind = LineKind::Property;
  line.Name = Trim(t.substr(0, eq));
  // The value runs to the end of the line as written, blanks included: each
  // reading below says what of it counts.
  const size_t valueAt = static_cast<size_t>(t.data() - Text.data()) + eq + 1;
  line.Value = Text.substr(valueAt);
  return line;
}

// Calls Fn(line) for each line of a file's bytes, without its line end, the
// byte-order mark skipped. A final line end opens no further line.
template <class Fn>
void ForEachLine(std::string_view Bytes, Fn&& fn) {
  const char* p = Bytes.data() + ByteOrderMarkSize(Bytes);
  const char* end = Bytes.data() + Bytes.size();
  while (p < end) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    fn(std::string_view(p, static_cast<size_t>(eol - p)));
    p = next;
  }
}

// ---- values ----

// The text a value gives (a LongText, a ShortText): its first line, without the
// blanks and tabs around it. A value read from a file is one line; a value set
// in memory may hold several: it is cut at its first "\r\n" when it holds both a
// carriage return and a line feed (nothing is left when it holds no such pair),
// else at its first line feed or carriage return.
inline std::string_view ValueText(std::string_view Value) {
  const bool lf = Value.find('\n') != std::string_view::npos, cr = Value.find('\r') != std::string_view::npos;
  if (lf || cr) {
    size_t at = Value.find(lf && cr ? std::string_view("\r\n") : (lf ? std::string_view("\n") : std::string_view("\r")));
    Value = at == std::string_view::npos ? std::string_view() : Value.substr(0, at);
  }
  return Trim(Value);
}

// What separates the tokens of a value ("Start, Topic"): the runtime's default,
// which its settings may replace.
constexpr std::string_view kTokenSeparator = ",";

// The first token of Line: the text up to Separator (the whole line without
// one), cut before a "//" comment, without blanks and tabs around it. Line keeps
// what follows the separator ("" when none). A link's target, a speaker, a
// number: each is the first token of its value's text.
inline std::string_view NextToken(std::string_view& Line, std::string_view Separator) {
  size_t at = Separator.empty() ? std::string_view::npos : Line.find(Separator);
  std::string_view token = Line.substr(0, at);
  if (at == std::string_view::npos) Line = std::string_view();
  else Line.remove_prefix(at + Separator.size());
  size_t comment = token.find("//");
  if (comment != std::string_view::npos) token = token.substr(0, comment);
  return Trim(token);
}

// ---- numbers ----
// A number value (a Priority, a Mood) is its first token. A writer reads the
// number as written, and "below 0" as below 0: the readings below give that
// number wherever they can, and say why wherever they cannot.

namespace detail {

// The decimal number Text starts with: an optional sign, then digits with an
// optional fraction and exponent ("5", "-1", "-.5", "1.5e1"); its length in Text
// (0: Text starts with none). A number past a double's range is infinite with its
// sign; one too close to 0 for a double is the double nearest 0 with its sign, so
// that a number below 0 stays below 0.
inline size_t LeadingNumber(std::string_view Text, double& Value) {
  auto digit = [&](size_t At) { return At < Text.size() && Text[At] >= '0' && Text[At] <= '9'; };
  size_t at = 0;
  const bool negative = !Text.empty() && Text[0] == '-';
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) at = 1;
  // from_chars would take "inf" and "nan" too, which no writer means as a number.
  if (!digit(at) && !(at < Text.size() && Text[at] == '.' && digit(at + 1))) return 0;
  const char* begin = Text.data() + at;
  const char* end = Text.data() + Text.size();
  double v = 0;
  auto [stop, error] = std::from_chars(begin, end, v, std::chars_format::general);
  if (error == std::errc::invalid_argument) return 0;
  if (error == std::errc::result_out_of_range) {
    // Too large or too close to 0: the sign of its exponent tells which.
    const std::string_view number(begin, static_cast<size_t>(stop - begin));
    const size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    v = tiny ? std::numeric_limits<double>::denorm_min() : std::numeric_limits<double>::infinity();
  }
  Value = negative ? -v : v;
  return static_cast<size_t>(stop - Text.data());
}

}  // namespace detail

// A whole number (Priority, SpokenMax) from a value's first token Text: the
// number Text starts with, rounded down, held to the range of a 32-bit integer
// (-2147483648 to 2147483647); 0 when Text starts with no number. Rounded down,
// a number below 0 stays below 0: "-0.5" and "-1e-50" read as -1, "2.7" as 2.
// Returns why Text does not read as written, as the end of a sentence ("is not a
// whole number"), or null when it does: a whole number within the range, or an
// empty text, which reads as 0 as a missing value does.
inline const char* ReadWholeNumber(std::string_view Text, int32_t& Out) {
  double v = 0;
  const size_t used = detail::LeadingNumber(Text, v);
  if (used == 0) {
    Out = 0;
    return Text.empty() ? nullptr : "is not a number";
  }
  const double down = std::floor(v);
  if (down > 2147483647.0) {
    Out = 2147483647;
    return "is past the largest whole number a value may give, 2147483647";
  }
  if (down < -2147483648.0) {
    Out = -2147483647 - 1;
    return "is below the smallest whole number a value may give, -2147483648";
  }
  Out = static_cast<int32_t>(down);
  if (used != Text.size()) return "is not a number";
  if (down != v) return "is not a whole number";
  return nullptr;
}

// A number (Mood) from a value's first token Text, as a float: the number Text
// starts with, held to a float's range (about -3.4e38 to 3.4e38); 0 when Text
// starts with no number. Returns why Text does not read as written, as the end of
// a sentence, or null when it does (an empty text reads as 0, as a missing value
// does). A number too close to 0 for a float reads as 0 without a word: so near,
// nothing tells them apart.
inline const char* ReadNumber(std::string_view Text, float& Out) {
  double v = 0;
  const size_t used = detail::LeadingNumber(Text, v);
  if (used == 0) {
    Out = 0;
    return Text.empty() ? nullptr : "is not a number";
  }
  constexpr double largest = std::numeric_limits<float>::max();
  if (v > largest || v < -largest) {
    Out = static_cast<float>(v > 0 ? largest : -largest);
    return "is past the largest number a value may give, about 3.4e38";
  }
  Out = static_cast<float>(v);
  return used == Text.size() ? nullptr : "is not a number";
}

// ---- what a file, a name and a reference may be ----

// A line of a file as a message shows it: whole, a NUL byte as "\0" and every
// other control byte as "\xHH", so that nothing of it is cut or hidden.
inline std::string ShownText(std::string_view Text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(Text.size());
  for (const char c : Text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == 0) {
      shown += "\\0";
    } else if (u < 0x20 || u == 0x7F) {
      shown += "\\x";
      shown += kDigits[u >> 4];
      shown += kDigits[u & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

// Whether Bytes can be a conversation file: text holds no NUL byte. A file that
// does is another kind of file (a program, an image), however much of it looks
// like sections, and is read by neither program.
inline bool HoldsNul(std::string_view Bytes) { return Bytes.find('\0') != std::string_view::npos; }

// The key of the lines that link a section to the sections after it: in "Root"
// each "Conversation" line names the first node of a topic; in every other
// section each "NextNode" line names a next node. The other key links nothing
// where it stands, and nobody reads it there.
inline std::string_view LinkKeyOf(std::string_view Section) { return Section == "Root" ? "Conversation" : "NextNode"; }

// A link's target (the first token of its value) as the runtime finds it:
// "File.Node" names the section Node of the file File (with the folder's
// extension) in the same folder; a target without '.' names a section of the
// file the link is in (Scoped is false, File empty). ".Node" names a file
// without a name, which no conversation file is.
struct Reference {
  std::string_view File;
  std::string_view Node;
  bool Scoped = false;  // the target holds a '.': File names the file
};
inline Reference ReadReference(std::string_view Target) {
  const size_t dot = Target.find('.');
  if (dot == std::string_view::npos) return {std::string_view(), Target, false};
  return {Target.substr(0, dot), Target.substr(dot + 1), true};
}

// Whether A and B are one name to the game's engine, which compares names
// without regard to the case of letters (A to Z): nodes "Yes" and "yes" are two
// sections, which links find each by its own spelling, but one node to every
// look-up by name (a topic, EnableNode, DisableNode, AbortNode, ResumeNode).
// Speakers are names so too: "Speaker=mara" in a node or in a speaker's section
// is Mara, in the editor's speaker list and script, in the game, and in the
// settings that give a speaker's pawn its fields ("[Actor.Mara]").
inline bool SameName(std::string_view A, std::string_view B) {
  // The engine's empty name is its name None.
  if (A.empty()) A = "None";
  if (B.empty()) B = "None";
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Name with its capital letters (A to Z) made small: names that are one to the
// engine (SameName) have one key (the empty name's is that of None).
inline std::string NameKey(std::string_view Name) {
  std::string key(Name.empty() ? std::string_view("None") : Name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Whether a reference's File names the file titled Title (see FileTitle): the
// runtime opens File with the folder's extension, and finds a file whose name
// differs only in the case of its letters when none has that name exactly.
inline bool NamesFileTitled(std::string_view File, std::string_view Title) { return SameName(File, Title); }

// Whether a reference found in the file titled Title names a section of that
// same file: it names no file, or names the file by its title. An empty File
// names no file the runtime can open, this one neither (an untitled file too).
inline bool NamesThisFile(const Reference& Target, std::string_view Title) {
  return !Target.Scoped || (!Target.File.empty() && NamesFileTitled(Target.File, Title));
}

// ---- which lines name a node ----

// What a section is to the runtime. "Root" holds the file's participants and
// topics; a section that a "Controller" line of Root names (its first token, as
// written) is a participant's (a speaker's settings); every other section is a
// node, a line to say. A link reaches nodes only: one to Root or to a
// participant's section is not followed, in a file without Root every section
// is a node.
enum class SectionKind : uint8_t { Root, Participant, Node };

// How a line names a node, by its key and the kind of its section, as the
// runtime reads it; the name is always the first token of the line's value.
enum class NameUse : uint8_t {
  NoName,       // the line names no node
  Link,         // a reference ("Node", "File.Node") to a section, found by its name as written
  Lookup,       // a node's name, found among the loaded conversations' nodes without regard to case (SameName)
  Participant,  // a section of this file, found by its name as written, made a participant
};
inline NameUse NameUseOf(SectionKind Section, std::string_view Key) {
  switch (Section) {
    case SectionKind::Root:
      if (Key == "Conversation") return NameUse::Link;
      if (Key == "Controller") return NameUse::Participant;
      return NameUse::NoName;
    case SectionKind::Participant:
      return Key == "AbortNode" || Key == "ResumeNode" ? NameUse::Link : NameUse::NoName;
    case SectionKind::Node:
      if (Key == "NextNode" || Key == "AbortNode" || Key == "ResumeNode") return NameUse::Link;
      if (Key == "EnableNode" || Key == "DisableNode" || Key == "EnableNodeOnExit" || Key == "DisableNodeOnExit") return NameUse::Lookup;
      return NameUse::NoName;
  }
  return NameUse::NoName;
}

// Why a link cannot reach a section of kind Target, as the end of a sentence;
// null when it can (a node).
inline const char* LinkTargetFault(SectionKind Target) {
  switch (Target) {
    case SectionKind::Root:
      return "Root is where the game reads a file's speakers and topics from, never a line to say.";
    case SectionKind::Participant:
      return "a section that a Controller line of Root names is a speaker's, which the game reads as the speaker, never as a "
             "line to say.";
    case SectionKind::Node:
      return nullptr;
  }
  return nullptr;
}

// Where the first token of Value (as ValueText and NextToken read it) lies in
// Value: offset and size; size 0 when the value holds no token.
struct TokenPlace {
  size_t At = 0;
  size_t Size = 0;
};
inline TokenPlace FirstTokenPlace(std::string_view Value, std::string_view Separator = kTokenSeparator) {
  std::string_view line = ValueText(Value);
  const std::string_view token = NextToken(line, Separator);
  if (token.empty()) return {};
  return {static_cast<size_t>(token.data() - Value.data()), token.size()};
}

// Value with its first token replaced by Token, every other byte kept (the
// tokens after it, a comment, the blanks); Value itself when it holds no token.
inline std::string WithFirstToken(std::string_view Value, std::string_view Token, std::string_view Separator = kTokenSeparator) {
  const TokenPlace place = FirstTokenPlace(Value, Separator);
  std::string out(Value);
  if (place.Size > 0) out.replace(place.At, place.Size, Token);
  return out;
}

// A section line (IsSectionLine) with its name replaced by Name, every other
// byte kept (the blanks, a comment); Line itself when it is no section line.
inline std::string WithSectionName(std::string_view Line, std::string_view Name) {
  std::string_view old;
  std::string out(Line);
  if (!IsSectionLine(Line, &old)) return out;
  // An empty name is placed right after the '['.
  const size_t at = old.empty() ? Line.find('[') + 1 : static_cast<size_t>(old.data() - Line.data());
  out.replace(at, old.size(), Name);
  return out;
}

// Why no link can reach a node named Name (as a section line gives it back,
// without blanks and tabs around it), as the end of a sentence; null when a link
// can. A link's target is the first token of its value: it ends at the token
// separator and before a "//", and a '.' in it names another file.
inline const char* NodeNameFault(std::string_view Name) {
  if (Name.empty()) return "a link needs a name to find it by.";
  if (Name.find_first_of("[]") != std::string_view::npos) return "a name holds no '[' or ']'.";
  if (Name.find('.') != std::string_view::npos) return "a '.' in a link names a node of another file (File.Node).";
  if (Name.find(kTokenSeparator) != std::string_view::npos) return "a link's name ends at its first ','.";
  if (Name.find("//") != std::string_view::npos) return "a link's name ends before a '//' comment.";
  for (char c : Name)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return "a name is one line of text, without control characters.";
  if (Trim(Name) != Name) return "a name has no blanks or tabs around it.";
  return nullptr;
}

// The recording of a SoundFile value ("Title.Node"), as a path below the
// recordings' folder: each '.' is a folder separator Separator, so that
// "Quest.Greet" is Quest<Separator>Greet. Both programs find a recording so;
// the extension is each one's own.
inline std::string RecordingOf(std::string_view SoundFile, char Separator) {
  std::string path(SoundFile);
  for (char& c : path)
    if (c == '.') c = Separator;
  return path;
}

// A file's title: its name without the folders before it (after the last '/'
// or '\') and without the extension after its last '.'. A save writes each
// recording's SoundFile value as "<title>.<node>".
inline std::string_view FileTitle(std::string_view Path) {
  const size_t sep = Path.find_last_of("/\\");
  if (sep != std::string_view::npos) Path.remove_prefix(sep + 1);
  const size_t dot = Path.rfind('.');
  if (dot != std::string_view::npos) Path = Path.substr(0, dot);
  return Path;
}

// Why the SoundFile values a save of the file titled Title writes
// ("<title>.<node>") would not read back whole, as the end of a sentence; null
// when they would. A value's first token ends at the token separator and before
// a "//", and a value is one line.
inline const char* SoundFileTitleFault(std::string_view Title) {
  if (Title.find(kTokenSeparator) != std::string_view::npos) return "the game reads a SoundFile value up to its first ','.";
  if (Title.find("//") != std::string_view::npos) return "the game reads a SoundFile value up to a '//' comment.";
  for (char c : Title)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return "a SoundFile value is one line of text, without control characters.";
  return nullptr;
}

}  // namespace conversationfile
