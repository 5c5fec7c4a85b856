// Reading conversation files: value clean-up, enumerations, and fixture folders
// written as the editor writes them.
#include <functional>
#include <limits>
#include <random>

#include "TalkrunTestSupport.h"
#include "conversationfile/ConversationFile.h"

namespace {

using talkruntest::DialogWorld;
using talkruntest::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ImportValuesTest, SplitNewLine) {
  struct Case {
    const char* value;
    const char* line;
  } cases[] = {
      {"plain", "plain"},       {"one\r\ntwo", "one"},     {"one\ntwo", "one"},     {"one\rtwo", "one"},
      {"a\nb\rc", ""},         {"\tindented", "indented"}, {"\t\tx\ty", "x\ty"},
      {" \tHello\tthere \t", "Hello\tthere"}, {"  spaced  ", "spaced"},       {"two\rparts\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitNewLine(c.value).Std(), c.line) << c.value;
}

TEST(ImportValuesTest, NextToken) {
  struct Case {
    const char* line;
    const char* token;
    const char* rest;
  } cases[] = {
      {"A,B,C", "A", "B,C"},     {"  spaced  ,x", "spaced", "x"}, {"word // note", "word", ""},
      {"a//b,c", "a", "c"},      {"", "", ""},                    {"\ttab ", "tab", ""},      {"Bye\t", "Bye", ""},          {" Bye\t// the end", "Bye", ""},
      {"last", "last", ""},      {",x", "", "x"},
  };
  for (const Case& c : cases) {
    FString line(c.line);
    EXPECT_EQ(NextToken(line).Std(), c.token) << c.line;
    EXPECT_EQ(line.Std(), c.rest) << c.line;
  }
  SetGTokenSeparator(";");
  FString line("a,b;c");
  EXPECT_EQ(NextToken(line).Std(), "a,b");
  SetGTokenSeparator(",");
}

// The clean-up rules in their plain form: the reference for the scans over
// random values. Blanks and tabs around a text or a token are no part of it.
std::string PlainFirstLine(const std::string& V) {
  bool lf = V.find('\n') != std::string::npos, cr = V.find('\r') != std::string::npos;
  std::string line = V;
  if (lf || cr) {
    std::string sep = lf && cr ? "\r\n" : (lf ? "\n" : "\r");
    size_t at = V.find(sep);
    line = at == std::string::npos ? "" : V.substr(0, at);
  }
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}
std::string PlainNextToken(std::string& Line, const std::string& Separator) {
  size_t at = Separator.empty() ? std::string::npos : Line.find(Separator);
  std::string token = at == std::string::npos ? Line : Line.substr(0, at);
  Line = at == std::string::npos ? "" : Line.substr(at + Separator.size());
  size_t comment = token.find("//");
  if (comment != std::string::npos) token = token.substr(0, comment);
  size_t first = token.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return token.substr(first, token.find_last_not_of(" \t") - first + 1);
}

// The rules against their plain form over random values of up to MaxLength
// bytes drawn from Alphabet.
void ExpectPlainRules(std::mt19937& rng, const std::string& alphabet, unsigned MaxLength) {
  const char* separators[] = {",", ";", ", ", "//", ",,"};
  for (int round = 0; round < 20000; ++round) {
    std::string value;
    for (int i = static_cast<int>(rng() % MaxLength); i > 0; --i) value += alphabet[rng() % alphabet.size()];
    ASSERT_EQ(SplitNewLine(FString(value)).Std(), PlainFirstLine(value)) << round;
    std::string separator = separators[rng() % std::size(separators)];
    SetGTokenSeparator(FString(separator));
    FString line(value);
    std::string plain = value;
    for (int t = 0; t < 4; ++t) {
      std::string expected = PlainNextToken(plain, separator);
      ASSERT_EQ(NextToken(line).Std(), expected) << round;
      ASSERT_EQ(line.Std(), plain) << round;
    }
  }
  SetGTokenSeparator(",");
}

TEST(ImportValuesTest, LineAndTokenRulesOverRandomValues) {
  std::mt19937 rng(9494);
  ExpectPlainRules(rng, {'a', 'B', ' ', ' ', '\t', '\r', '\n', ',', ',', ';', '/', '/', '.'}, 40);
}

// Long runs without a line end, a separator or a slash: values that the scans
// cross several words at a time.
TEST(ImportValuesTest, LineAndTokenRulesOverLongSparseValues) {
  std::mt19937 rng(4994);
  ExpectPlainRules(rng, std::string(40, 'x') + "yz  \t\r\n,;/.", 90);
}

// The names a node records are the name table's names of the texts, however
// often and in whatever order texts (and their spellings) come again.
TEST(ImportValuesTest, RecordedNamesAreTheTableNames) {
  DialogWorld w;
  ADialogNode* node = static_cast<ADialogNode*>(w.Engine->GetLevel()->SpawnActor(ADialogNode::StaticClass()));
  std::mt19937 rng(2094);
  const char* stems[] = {"Wave", "wave", "WAVE", "Bow", "N", "Gesture", "", "A long gesture name past sixteen bytes"};
  std::vector<std::pair<std::string, std::string>> added;
  for (int i = 0; i < 3000; ++i) {
    std::string name = std::string(stems[rng() % std::size(stems)]) + (rng() % 3 ? std::to_string(rng() % 700) : "");
    std::string second = std::string(stems[rng() % std::size(stems)]);
    node->AddAnimation(FString(name), FString(second), 0.0f);
    if (!name.empty()) added.emplace_back(name, second);
  }
  ASSERT_EQ(node->Animations.Num(), static_cast<int32_t>(added.size()));
  for (size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(node->Animations(static_cast<int32_t>(i)).AnimName, FName(added[i].first.c_str())) << added[i].first;
    EXPECT_EQ(node->Animations(static_cast<int32_t>(i)).SecondName, FName(added[i].second.c_str())) << added[i].second;
  }
}

TEST(ImportValuesTest, StrToEnum) {
  TalkrunSample::DefineEnums();
  struct Case {
    const char* type;
    const char* value;
    int index;
    const char* log;  // "" for none
  } cases[] = {
      {"EDialogEnding", "Any", 7, ""},
      {"EDialogTone", "hostile", 3, ""},
      {"EDialogBoolean", "True", 1, ""},
      {"EDialogTone", "", 0, ""},
      {"EDialogTone", "Sulky", 0, "Dialog: StrToEnum: invalid enumeration: EDialogTone Sulky"},
      {"EDialogMissing", "x", 0, "Dialog: StrToEnum: invalid enum type: EDialogMissing"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(StrToEnum(c.type, c.value), c.index) << c.value;
    if (*c.log) EXPECT_THAT(log.Lines(), ElementsAre(c.log));
    else EXPECT_TRUE(log.Lines().empty());
  }
}

// The import matches enumerators by names it gathers once per load: each value
// reads as StrToEnum reads it, with the same log line for what is no enumerator.
TEST(ImportValuesTest, ImportedEnumerationsReadAsStrToEnum) {
  const char* values[] = {"Normal", "hostile", "HOSTILE", "Friendly", "Sulky", "True", "false", "Any", "None", "_", "Tone_Hostile", "nOrMaL"};
  for (const char* v : values) {
    DialogWorld w;
    w.Write("E", "E.dlg", std::string("[N]\nTone=") + v + "\nAttitude=" + v + "\nUseBookmark=" + v + "\nChangeTone=" + v + "\n");
    LogCapture log;
    w.Engine->LoadDialogFiles("E", "");
    std::vector<std::string> imported = log.Lines();
    ADialogTree* tree = w.Tree("N");
    ASSERT_NE(tree, nullptr) << v;
    ADialogNode* n = tree->NextNodes(0);
    log.Clear();
    // In the order the import reads them.
    EXPECT_EQ(n->Tone, StrToEnum("EDialogTone", v)) << v;
    EXPECT_EQ(n->ChangeTone, StrToEnum("EDialogTone", v)) << v;
    EXPECT_EQ(n->UseBookmark, StrToEnum("EDialogBoolean", v)) << v;
    EXPECT_EQ(n->Attitude, StrToEnum("EDialogAttitude", v)) << v;
    std::vector<std::string> direct = log.Lines();
    // The import's own log lines (the tree added, ...) go; the enumerations' stay.
    std::erase_if(imported, [](const std::string& l) { return l.find("StrToEnum") == std::string::npos; });
    EXPECT_EQ(imported, direct) << v;
  }
}

TEST(ImportValuesTest, SettingsDefaultAndLog) {
  GConfig->SetDefaultFile("");
  ImportDialog::ResetSettings();
  LogCapture log;
  EXPECT_EQ(ImportDialog::GetDialogPath().Std(), "../Dialog");
  EXPECT_EQ(ImportDialog::GetDialogExt().Std(), "dlg");
  EXPECT_EQ(ImportDialog::GetDialogPath().Std(), "../Dialog");
  EXPECT_THAT(log.Lines(), ElementsAre("Config: DialogPath not set -- using '../Dialog'", "Config: DialogExt not set -- using 'dlg'"));
  ImportDialog::ResetSettings();
}

TEST(ImportValuesTest, OggFilename) {
  EXPECT_EQ(ADialog::GetOggFilename("Quest.Greet").Std(), "Quest\\Greet.ogg");
  EXPECT_EQ(ADialog::GetOggFilename("a.b.c").Std(), "a\\b\\c.ogg");
  EXPECT_EQ(ADialog::GetOggFilename("").Std(), ".ogg");
  EXPECT_EQ(ADialog::GetScope("Quest.Greet.x").Std(), "Quest");
  EXPECT_EQ(ADialog::GetUnScoped("Quest.Greet.x").Std(), "Greet.x");
  EXPECT_EQ(ADialog::GetScope("Greet").Std(), "");
  EXPECT_EQ(ADialog::GetUnScoped("Greet").Std(), "Greet");
}

// A node written as the editor writes it: "[name]", its property lines, each
// LongText followed by its SoundFile line, the links, an empty line.
std::string Section(const std::string& Title, const std::string& Name, const std::vector<std::string>& Props,
                    const std::vector<std::string>& Links = {}) {
  std::string s = "[" + Name + "]\n";
  for (const std::string& p : Props) {
    s += p + "\n";
    if (p.rfind("LongText=", 0) == 0) s += "SoundFile=" + Title + "." + Name + "\n";
  }
  for (const std::string& l : Links) s += (Name == "Root" ? "Conversation=" : "NextNode=") + l + "\n";
  return s + "\n";
}

TEST(ImportTest, NodeKeysNumbersAndFlags) {
  DialogWorld w;
  w.Write("Keys", "Keys.dlg",
          Section("Keys", "Start",
                  {"Speaker=Tobel // the smith", "ShortText=Hi, there // kept", "LongText=\tWelcome back.", "PreDelay=1.5",
                   "Delay=2", "PostDelay=3.25", "Priority=4", "Mood=0.5", "Tone=Hostile", "SpokenMax=2", "Enabled=tRuE",
                   "HideChoices=yes", "LipSync=TRUE", "UseBookmark=True", "TurnToSpeaker=False", "Attitude=Friendly",
                   "Animation=Wave", "Animation=Bow,Deep,150", "Event=Ring,Bell,25", "Event=,ignored", "ExitEvent=Leave,Door",
                   "UseGestures=true,Point,50", "Satellite=Guard,Watch,100", "ChangeMood=0.25,Tobel", "SoundActor=Crowd",
                   "EnableNode=Later", "DisableNodeOnExit=Earlier", "PauseNPC=Guard,200", "UnPauseNPC=Guard",
                   "AbortNode=Later", "ResumeNode=Later,Quest,Aborted", "EndingFocus=", "Condition=1 == 1, ignored"}) +
              Section("Keys", "Later", {"Speaker=Tobel"}));
  LogCapture quiet;
  w.Engine->LoadDialogFiles("Keys", "");
  ADialogTree* tree = w.Tree("Start");
  ASSERT_NE(tree, nullptr);
  ADialogNode* n = tree->NextNodes(0);
  EXPECT_EQ(n->Speaker.Std(), "Tobel");
  EXPECT_EQ(n->ShortText.Std(), "Hi, there // kept");
  EXPECT_EQ(n->LongText.Std(), "Welcome back.");
  EXPECT_EQ(n->SoundFile.Std(), "Keys.Start");
  EXPECT_FLOAT_EQ(n->PreDelay, 1.5f);
  EXPECT_FLOAT_EQ(n->Delay, 3.25f);  // PostDelay after Delay wins
  EXPECT_EQ(n->Priority, 4);
  EXPECT_FLOAT_EQ(n->Mood, 0.5f);
  EXPECT_EQ(n->Tone, 3);
  EXPECT_EQ(n->SpokenMax, 2);
  EXPECT_EQ(n->bEnabled, 1u);
  EXPECT_EQ(n->bHideChoices, 0u);
  EXPECT_EQ(n->bLipSync, 1u);
  EXPECT_EQ(n->UseBookmark, 1);
  EXPECT_EQ(n->TurnToSpeaker, 2);
  EXPECT_EQ(n->Attitude, 1);
  ASSERT_EQ(n->Animations.Num(), 2);
  EXPECT_EQ(n->Animations(0), (FAnimInfo{FName("Wave"), NAME_None, 0.0f, 0}));
  EXPECT_EQ(n->Animations(1), (FAnimInfo{FName("Bow"), FName("Deep"), 1.5f, 0}));
  ASSERT_EQ(n->Events.Num(), 1);
  EXPECT_FLOAT_EQ(n->Events(0).Time, 0.25f);
  EXPECT_EQ(n->ExitEvents(0), (FExitEventInfo{FName("Leave"), FName("Door")}));
  EXPECT_EQ(n->Gestures(0), (FGestureInfo{1, FName("Point"), 0.5f, 0}));
  EXPECT_EQ(n->Satellites(0).Name, FName("Guard"));
  EXPECT_EQ(n->MoodChanges(0), (FMoodChangeInfo{FName("Tobel"), 0.25f}));
  EXPECT_THAT(std::vector<std::string>({n->SoundActors(0).Std()}), ElementsAre("Crowd"));
  ASSERT_EQ(n->Enables.Num(), 2);
  EXPECT_EQ(n->Enables(0), (FNodeEnableInfo{FName("Later"), 1, 0}));
  EXPECT_EQ(n->Enables(1), (FNodeEnableInfo{FName("Earlier"), 0, 1}));
  ASSERT_EQ(n->NPCControls.Num(), 2);
  EXPECT_EQ(n->NPCControls(0), (FNPCControlInfo{1, FName("Guard"), 2.0f, 0}));
  EXPECT_EQ(n->NPCControls(1), (FNPCControlInfo{0, FName("Guard"), 0.0f, 0}));
  ASSERT_EQ(n->AbortMap.Num(), 1);
  EXPECT_EQ(n->AbortMap(0), (FAbortMapT{FString(""), 7, FName("Later")}));
  EXPECT_EQ(n->ResumeMap(0), (FAbortMapT{FString("Quest"), 2, FName("Later")}));
  EXPECT_EQ(n->EndingFocus.Std(), "None");  // an empty value takes the default
  ASSERT_NE(n->Condition, nullptr);
  EXPECT_STREQ(n->Condition->SourceText, "1 == 1");
  // The abort target became an imported tree.
  ADialogTree* imported = w.Tree("Later");
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->bImported, 1u);
}

TEST(ImportTest, TimesThatAreNotTimesCountAsZeroAndBadConditionsAreNamed) {
  struct Case {
    std::string line;
    float preDelay, delay, audio;
    std::vector<std::string> log;
  } cases[] = {
      {"AudioDuration=2.5", 0, 0, 2.5f, {}},
      {"AudioDuration=nan", 0, 0, 0,
       {"Dialog: ImportDialog: AudioDuration=nan of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"AudioDuration=-inf", 0, 0, 0,
       {"Dialog: ImportDialog: AudioDuration=-inf of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"Delay=inf", 0, 0, 0,
       {"Dialog: ImportDialog: Delay=inf of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      // Past the longest time, the largest float: named as such.
      {"PostDelay=1e40", 0, 0, 0,
       {"Dialog: ImportDialog: PostDelay=1e40 of node 'N' in '$/Dialog/T/T.dlg' is more than 3.4e38 seconds, the longest a time may be; 0 used"}},
      {"Delay=340282370000000000000000000000000000000.5", 0, 0, 0,
       {"Dialog: ImportDialog: Delay=340282370000000000000000000000000000000.5 of node 'N' in '$/Dialog/T/T.dlg' is more than 3.4e38 seconds, the "
        "longest a time may be; 0 used"}},
      {"AudioDuration=1e400", 0, 0, 0,
       {"Dialog: ImportDialog: AudioDuration=1e400 of node 'N' in '$/Dialog/T/T.dlg' is more than 3.4e38 seconds, the longest a time may be; 0 used"}},
      {"AudioDuration=3.4e38", 0, 0, 3.4e38f, {}},
      {"Delay=3.4028235e38", 0, 3.4028235e38f, 0, {}},
      // Too close to 0 for a float: not past the longest.
      {"PreDelay=1e-50", 0, 0, 0,
       {"Dialog: ImportDialog: PreDelay=1e-50 of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"PreDelay=1e-400", 0, 0, 0,
       {"Dialog: ImportDialog: PreDelay=1e-400 of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"PreDelay=-1", 0, 0, 0,
       {"Dialog: ImportDialog: PreDelay=-1 of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"PreDelay=0.5", 0.5f, 0, 0, {}},
      // Only a whole decimal number is a number of seconds; the rest counts as 0.
      {"Delay=abc", 0, 0, 0,
       {"Dialog: ImportDialog: Delay=abc of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"AudioDuration=2,5", 0, 0, 0,
       {"Dialog: ImportDialog: AudioDuration=2,5 of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"AudioDuration=100000s", 0, 0, 0,
       {"Dialog: ImportDialog: AudioDuration=100000s of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"PreDelay=0x10", 0, 0, 0,
       {"Dialog: ImportDialog: PreDelay=0x10 of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"Delay=", 0, 0, 0, {"Dialog: ImportDialog: Delay= of node 'N' in '$/Dialog/T/T.dlg' is not a time of 0 seconds or more; 0 used"}},
      {"AudioDuration=100000", 0, 0, 100000.0f, {}},
      {"AudioDuration= 1.5e1 // a long line", 0, 0, 15.0f, {}},
      {"Delay=+.25", 0, 0.25f, 0, {}},
      {"Condition='Guard'.Health >> 2", 0, 0, 0,
       {"Dialog: ParseExpression: Syntax error: 'Found \">\"'",
        "Dialog: ImportDialog: the condition of node 'N' in '$/Dialog/T/T.dlg' is not a condition: ''Guard'.Health >> 2'"}},
  };
  for (const Case& c : cases) {
    DialogWorld w;
    w.Write("T", "T.dlg", "[N]\nSpeaker=Tobel\nEnabled=True\n" + c.line + "\n");
    LogCapture log;
    w.Engine->LoadDialogFiles("T", "");
    ADialogTree* tree = w.Tree("N");
    ASSERT_NE(tree, nullptr) << c.line;
    ADialogNode* n = tree->NextNodes(0);
    EXPECT_EQ(n->PreDelay, c.preDelay) << c.line;
    EXPECT_EQ(n->Delay, c.delay) << c.line;
    EXPECT_EQ(n->AudioDuration, c.audio) << c.line;
    std::vector<std::string> want;
    for (std::string l : c.log) {
      size_t at = l.find('$');
      if (at != std::string::npos) l.replace(at, 1, w.Folder);
      want.push_back(l);
    }
    EXPECT_EQ(log.Lines(), want) << c.line;
  }
}

// Numbers as a writer reads them: a whole number is rounded down, so that every
// number below 0 stays below 0, and held to its range; a number is held to a
// float's range; text that starts with no number is 0. Each reading that is not
// the number as written says why.
TEST(ImportValuesTest, NumbersReadAsWritten) {
  struct Whole {
    const char* text;
    int32_t value;
    const char* why;  // null: read as written
  } wholes[] = {
      {"5", 5, nullptr},
      {"-1", -1, nullptr},
      {"+7", 7, nullptr},
      {"007", 7, nullptr},
      {"1e3", 1000, nullptr},
      {"5.", 5, nullptr},
      {"-0", 0, nullptr},
      {"", 0, nullptr},
      {"-0.5", -1, "is not a whole number"},
      {"-1e-50", -1, "is not a whole number"},
      {"-.5", -1, "is not a whole number"},
      {"2.7", 2, "is not a whole number"},
      {"0.5", 0, "is not a whole number"},
      {".5", 0, "is not a whole number"},
      {"-1e-400", -1, "is not a whole number"},
      {"1e-400", 0, "is not a whole number"},
      {"abc", 0, "is not a number"},
      {"inf", 0, "is not a number"},
      {"-nan", 0, "is not a number"},
      {"--1", 0, "is not a number"},
      {"5x", 5, "is not a number"},
      {"1e", 1, "is not a number"},
      {"0x10", 0, "is not a number"},
      {"2147483647", 2147483647, nullptr},
      {"-2147483648", -2147483647 - 1, nullptr},
      {"2147483648", 2147483647, "is past the largest whole number a value may give, 2147483647"},
      {"1e400", 2147483647, "is past the largest whole number a value may give, 2147483647"},
      {"-2147483649", -2147483647 - 1, "is below the smallest whole number a value may give, -2147483648"},
      {"-1e400", -2147483647 - 1, "is below the smallest whole number a value may give, -2147483648"},
  };
  for (const Whole& c : wholes) {
    int32_t v = 12345;
    const char* why = conversationfile::ReadWholeNumber(c.text, v);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_STREQ(why, c.why) << c.text;
  }
  struct Real {
    const char* text;
    float value;
    const char* why;
  } reals[] = {
      {"0.5", 0.5f, nullptr},
      {"-2.5e1", -25.0f, nullptr},
      {"+.25", 0.25f, nullptr},
      {"", 0, nullptr},
      {"1e-50", 0, nullptr},
      {"3.4e38", 3.4e38f, nullptr},
      {"1e39", std::numeric_limits<float>::max(), "is past the largest number a value may give, about 3.4e38"},
      {"-1e400", -std::numeric_limits<float>::max(), "is past the largest number a value may give, about 3.4e38"},
      {"nan", 0, "is not a number"},
      {"-inf", 0, "is not a number"},
      {"happy", 0, "is not a number"},
      {"3x", 3, "is not a number"},
  };
  for (const Real& c : reals) {
    float v = 12345;
    const char* why = conversationfile::ReadNumber(c.text, v);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_STREQ(why, c.why) << c.text;
  }
}

// The import reads each number key by those rules, and names each value that
// does not read as written with its node (or speaker's section) and file; so it
// names a flag that is neither True nor False.
TEST(ImportTest, ValuesNotReadAsWrittenAreNamed) {
  struct Case {
    std::string node, speaker;  // a line of the node, of the speaker's section
    std::function<double(ADialogNode*, ADialogControllerDefault*)> read;
    double value;
    std::string log;  // "" none
  } cases[] = {
      {"Priority=-0.5", "", [](ADialogNode* n, auto) { return n->Priority; }, -1,
       "Priority=-0.5 of node 'N' in '$' is not a whole number; read as -1"},
      {"Priority=-1e-50", "", [](ADialogNode* n, auto) { return n->Priority; }, -1,
       "Priority=-1e-50 of node 'N' in '$' is not a whole number; read as -1"},
      {"Priority=5 // high", "", [](ADialogNode* n, auto) { return n->Priority; }, 5, ""},
      {"Priority=-0,5", "", [](ADialogNode* n, auto) { return n->Priority; }, 0,
       "Priority=-0,5 of node 'N' in '$' is read up to its first ','; read as 0"},
      {"Priority=3,5 // a comment", "", [](ADialogNode* n, auto) { return n->Priority; }, 3,
       "Priority=3,5 of node 'N' in '$' is read up to its first ','; read as 3"},
      {"Priority=high", "", [](ADialogNode* n, auto) { return n->Priority; }, 0,
       "Priority=high of node 'N' in '$' is not a number; read as 0"},
      {"SpokenMax=1.5", "", [](ADialogNode* n, auto) { return n->SpokenMax; }, 1,
       "SpokenMax=1.5 of node 'N' in '$' is not a whole number; read as 1"},
      {"Mood=nan", "", [](ADialogNode* n, auto) { return n->Mood; }, 0, "Mood=nan of node 'N' in '$' is not a number; read as 0"},
      {"Mood=-2.5", "", [](ADialogNode* n, auto) { return n->Mood; }, -2.5, ""},
      {"Volume=1e39", "", [](ADialogNode* n, auto) { return n->Volume; }, std::numeric_limits<float>::max(),
       "Volume=1e39 of node 'N' in '$' is past the largest number a value may give, about 3.4e38; read as 3.40282e+38"},
      {"", "Mood=inf", [](auto, ADialogControllerDefault* c) { return c->Mood; }, 0,
       "Mood=inf of section 'Tobel' in '$' is not a number; read as 0"},
      {"", "Mood=0.75", [](auto, ADialogControllerDefault* c) { return c->Mood; }, 0.75, ""},
      // Tokens of repeatable keys: a time in hundredths, a new mood.
      {"Animation=Bow,Deep,1.5", "", [](ADialogNode* n, auto) { return n->Animations(0).Time; }, double(0.01f),
       "Animation=Bow,Deep,1.5 of node 'N' in '$' is not a whole number; read as 1"},
      {"ChangeMood=glad,Tobel", "", [](ADialogNode* n, auto) { return n->MoodChanges(0).Mood; }, 0,
       "ChangeMood=glad,Tobel of node 'N' in '$' is not a number; read as 0"},
      // Flags: True or False in any letters; anything else is false, and named.
      {"Enabled=tRuE // on", "", [](ADialogNode* n, auto) { return n->bEnabled; }, 1, ""},
      {"Enabled=FALSE", "", [](ADialogNode* n, auto) { return n->bEnabled; }, 0, ""},
      {"Enabled=yes", "", [](ADialogNode* n, auto) { return n->bEnabled; }, 0,
       "Enabled=yes of node 'N' in '$' is not True or False; read as False"},
      {"HideChoices=1", "", [](ADialogNode* n, auto) { return n->bHideChoices; }, 0,
       "HideChoices=1 of node 'N' in '$' is not True or False; read as False"},
      {"UseGestures=on,Point,50", "", [](ADialogNode* n, auto) { return n->Gestures(0).bUse; }, 0,
       "UseGestures=on,Point,50 of node 'N' in '$' is not True or False; read as False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + c.speaker);
    DialogWorld w;
    w.Write("T", "T.dlg", "[Root]\nController=Tobel\nConversation=N\n[Tobel]\nSpeaker=Tobel\n" + c.speaker + "\n[N]\nSpeaker=Tobel\n" + c.node + "\n");
    LogCapture log;
    w.Engine->LoadDialogFiles("T", "");
    ADialogTree* tree = w.Tree("N");
    ASSERT_NE(tree, nullptr);
    auto* tobel = Cast<ADialogControllerDefault>(w.Participant("Tobel"));
    ASSERT_NE(tobel, nullptr);
    EXPECT_EQ(c.read(tree->NextNodes(0), tobel), c.value);
    std::vector<std::string> want;
    if (!c.log.empty()) {
      std::string l = "Dialog: ImportDialog: " + c.log;
      l.replace(l.find('$'), 1, w.Folder + "/Dialog/T/T.dlg");
      want.push_back(l);
    }
    EXPECT_EQ(log.Lines(), want);
  }
}

TEST(ImportTest, CrossFileReferencesAndControllers) {
  DialogWorld w;
  w.Write("Tavern", "Quest.dlg",
          Section("Quest", "Root", {"Controller=Tobel", "Controller=player"}, {"Greet"}) +
              Section("Quest", "Tobel", {"Speaker=Tobel", "Mood=0.3", "Attitude=Neutral", "AbortNode=Greet,Quest"}) +
              Section("Quest", "player", {"Speaker=PLAYER"}) +
              Section("Quest", "Greet", {"Speaker=Tobel", "LongText=Welcome back."}, {"Extra.Bye", "Greet2"}) +
              Section("Quest", "Greet2", {"Speaker=PLAYER", "LongText=Thanks."}));
  w.Write("Tavern", "Extra.dlg", Section("Extra", "Bye", {"Speaker=Tobel", "LongText=Bye.", "NextNode=Nested"}) +
                                     Section("Extra", "Nested", {"Speaker=Tobel"}));
  LogCapture log;
  w.Engine->LoadDialogFiles("Tavern", "");
  ADialogTree* greet = w.Tree("Greet");
  ASSERT_NE(greet, nullptr);
  ADialogNode* root = greet->NextNodes(0);
  ASSERT_EQ(root->NextNodes.Num(), 2);
  EXPECT_EQ(root->NextNodes(0)->NodeName, FName("Bye"));
  EXPECT_EQ(root->NextNodes(0)->SoundFile.Std(), "Extra.Bye");
  ASSERT_EQ(root->NextNodes(0)->NextNodes.Num(), 1);  // resolved inside Extra.dlg
  EXPECT_EQ(root->NextNodes(0)->NextNodes(0)->NodeName, FName("Nested"));
  EXPECT_EQ(root->NextNodes(1)->NodeName, FName("Greet2"));
  // Extra.dlg has no Root section: its first section makes a tree of its own.
  EXPECT_NE(w.Tree("Bye"), nullptr);
  ASSERT_EQ(w.Engine->Participants.Num(), 2);
  EXPECT_TRUE(w.Engine->Participants(0)->IsA(ADialogControllerDefault::StaticClass()));
  EXPECT_TRUE(w.Engine->Participants(1)->IsA(ADialogControllerPlayer::StaticClass()));
  ADialogController* tobel = w.Participant("Tobel");
  ASSERT_NE(tobel, nullptr);
  EXPECT_FLOAT_EQ(tobel->Mood, 0.3f);
  EXPECT_EQ(tobel->Attitude, 2);
  ASSERT_EQ(tobel->AbortDefault.Num(), 1);
  EXPECT_EQ(tobel->AbortDefault(0), (FAbortMapT{FString("Quest"), 7, FName("Greet")}));
  EXPECT_THAT(log.Lines(), ::testing::Contains("Log: Adding imported tree: Greet"));
  EXPECT_TRUE(ImportDialog::ImportCache().Num() == 0 && ImportDialog::ImportedTrees().Num() == 0);
}

TEST(ImportTest, CyclesGiveTheSameActorBack) {
  DialogWorld w;
  w.Write("Loops", "Self.dlg", Section("Self", "Echo", {"Speaker=A"}, {"Echo"}));
  w.Write("Loops", "Pair.dlg", Section("Pair", "A", {"Speaker=A"}, {"B"}) + Section("Pair", "B", {"Speaker=B"}, {"A"}));
  w.Engine->LoadDialogFiles("Loops", "");
  ADialogTree* echo = w.Tree("Echo");
  ASSERT_NE(echo, nullptr);
  ADialogNode* e = echo->NextNodes(0);
  ASSERT_EQ(e->NextNodes.Num(), 1);
  EXPECT_EQ(e->NextNodes(0), e);
  ADialogTree* pair = w.Tree("A");
  ASSERT_NE(pair, nullptr);
  ADialogNode* a = pair->NextNodes(0);
  ADialogNode* b = a->NextNodes(0);
  EXPECT_EQ(b->NextNodes(0), a);
  EXPECT_EQ(b->Tree, pair);
  EXPECT_THAT(std::vector<std::string>({pair->Speakers(0).Std(), pair->Speakers(1).Std()}), ElementsAre("A", "B"));
}

// A link names its next node (an empty ShortText takes the name) after that
// node's own Import, whether the link made the node, found it waiting for its
// Import (made by an earlier link or an AbortNode), or found it imported. A
// node's links keep the order they were read in, once each.
TEST(ImportTest, LinksNameTheirNodesAfterTheirImport) {
  for (bool inPlace : {true, false}) {
    ImportDialog::ReadsInPlace() = inPlace;
    DialogWorld w;
    w.Write("Names", "Names.dlg",
            Section("Names", "Root", {}, {"A"}) + Section("Names", "A", {"Speaker=S", "AbortNode=D", "AbortNode=G"}, {"B", "C", "C"}) +
                Section("Names", "B", {"ShortText="}, {"C", "G"}) + Section("Names", "C", {"ShortText=Choose"}, {"A", "C"}) +
                Section("Names", "D", {"ShortText="}) + Section("Names", "G", {"ShortText="}));
    LogCapture quiet;
    w.Engine->LoadDialogFiles("Names", "");
    ADialogTree* tree = w.Tree("A");
    ASSERT_NE(tree, nullptr) << inPlace;
    ADialogNode* a = tree->NextNodes(0);
    ASSERT_EQ(a->NextNodes.Num(), 2) << inPlace;
    ADialogNode* b = a->NextNodes(0);
    ADialogNode* c = a->NextNodes(1);
    ASSERT_EQ(b->NextNodes.Num(), 2) << inPlace;
    ADialogNode* g = b->NextNodes(1);
    EXPECT_EQ(b->NextNodes(0), c) << inPlace;
    EXPECT_THAT(std::vector<ADialogNode*>(c->NextNodes.begin(), c->NextNodes.end()), ElementsAre(a, c)) << inPlace;
    ASSERT_EQ(a->AbortMap.Num(), 2) << inPlace;
    struct Case {
      ADialogNode* node;
      const char* name;
      const char* shortText;
    } cases[] = {{a, "A", "A"}, {b, "B", "B"}, {c, "C", "Choose"}, {g, "G", "G"}};
    for (const Case& k : cases) {
      EXPECT_EQ(k.node->NodeName, FName(k.name)) << k.name << " " << inPlace;
      EXPECT_EQ(k.node->ShortText.Std(), k.shortText) << k.name << " " << inPlace;
    }
  }
  ImportDialog::ReadsInPlace() = true;
}

TEST(ImportTest, SectionNamesMatchExactlyAndCommentsAreSkipped) {
  DialogWorld w;
  // A lower-case [root] is a node, not the Root section: the file imports as a tree.
  w.Write("Exact", "Lower.dlg", Section("Lower", "root", {"Speaker=A"}, {"Next"}) + Section("Lower", "Next", {"Speaker=B"}));
  w.Write("Exact", "Comment.dlg", "// written by hand\n" + Section("Comment", "First", {"Speaker=C"}));
  LogCapture quiet;
  w.Engine->LoadDialogFiles("Exact", "");
  ADialogTree* lower = w.Tree("root");
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->NextNodes(0)->NextNodes(0)->NodeName, FName("Next"));
  EXPECT_NE(w.Tree("First"), nullptr);
  EXPECT_EQ(ImportDialog::GetFirstSection((w.Folder + "/Dialog/Exact/Comment.dlg").c_str()).Std(), "First");
  EXPECT_EQ(ImportDialog::GetFirstSection((w.Folder + "/Dialog/Exact/None.dlg").c_str()).Std(), "");
  // Read outside a load, the files are held until a load ends: let them go with
  // the folder, or a later file given a number of theirs on the disk reads as them.
  ImportDialog::EndLoad();
}

TEST(ImportTest, SectionLinesReadAsTheEditorReadsThem) {
  // A section line is a bracketed name, blanks and tabs around it and a comment
  // after it allowed: the first-section rule and the section look-up agree, and a
  // line that is neither a section nor a key line leaves the lines below it where
  // they were.
  struct Case {
    std::string text;
    std::string first;                                 // GetFirstSection
    std::vector<std::pair<std::string, std::string>> speakers;  // section -> its Speaker ("-": no section)
  } cases[] = {
      {"[A] // first\nSpeaker=Tobel\n[B]\nSpeaker=Mara\n", "A", {{"A", "Tobel"}, {"A] // first", "-"}, {"B", "Mara"}}},
      {"[A]\nSpeaker=Tobel\n[B] ; second\nSpeaker=Mara\n", "A", {{"A", "Tobel"}, {"B", "Mara"}}},
      {"[A]\n[ unclosed\nSpeaker=Tobel\n", "A", {{"A", "Tobel"}, {" unclosed", "-"}}},
      {"[ unclosed\n[A]\nSpeaker=Tobel\n", "A", {{"A", "Tobel"}}},
      {"[ A ]\nSpeaker=Tobel\n", "A", {{" A ", "-"}, {"A", "Tobel"}}},
      {"[A] \nSpeaker=Tobel\n[B]\r\nSpeaker=Mara\r\n", "A", {{"A", "Tobel"}, {"B", "Mara"}}},
      {"  [A]\nSpeaker=Tobel\n", "A", {{"A", "Tobel"}}},
      {"\t[A]\t\nSpeaker=Tobel\n", "A", {{"A", "Tobel"}}},
      {"[]\nSpeaker=Tobel\n", "", {{"", "Tobel"}}},
      // Text after the ']' that is no comment: no section, and no key line.
      {"[A]\nSpeaker=Tobel\n[todo] record again\nMood=1\n", "A", {{"A", "Tobel"}, {"todo", "-"}}},
      {"[A]]\nSpeaker=Tobel\n[B]\nSpeaker=Mara\n", "B", {{"A", "-"}, {"A]", "-"}, {"B", "Mara"}}},
      {"[A]\nLongText=Say [yes] now\nSpeaker=Tobel\n", "A", {{"A", "Tobel"}, {"yes", "-"}}},
      // A byte-order mark is no part of the first line.
      {"\xEF\xBB\xBF[A]\nSpeaker=Tobel\n", "A", {{"A", "Tobel"}}},
      {"\xEF\xBB\xBF// note\r\n[A]\r\nSpeaker=Tobel\r\n", "A", {{"A", "Tobel"}}},
      // Carriage returns alone end lines as line feeds do, for both rules.
      {"[A]\rSpeaker=Tobel\r[B]\rSpeaker=Mara\r", "A", {{"A", "Tobel"}, {"B", "Mara"}}},
      {"// by hand\r[A]\r\nSpeaker=Tobel\n[B]\rSpeaker=Mara", "A", {{"A", "Tobel"}, {"B", "Mara"}}},
      {"x[A]\rSpeaker=Tobel\r[B]\rSpeaker=Mara\r", "B", {{"A", "-"}, {"B", "Mara"}}},
  };
  for (const Case& c : cases) {
    DialogWorld w;
    w.Write("S", "S.dlg", c.text);
    std::string file = w.Folder + "/Dialog/S/S.dlg";
    EXPECT_EQ(ImportDialog::GetFirstSection(file.c_str()).Std(), c.first) << c.text;
    for (const auto& [name, speaker] : c.speakers) {
      FDialogSection* section = ImportDialog::FindSection(file.c_str(), name.c_str());
      FString* value = section ? section->Find("Speaker") : nullptr;
      EXPECT_EQ(section ? (value ? value->Std() : "") : "-", speaker) << c.text << " [" << name << "]";
    }
    ImportDialog::EndLoad();
  }
}

TEST(ImportTest, LoadingOneFileByName) {
  struct Case {
    const char* file;
    const char* loaded;  // topic expected, "" for nothing
  } cases[] = {{"Quest", "Greet"}, {"quest.DLG", "Greet"}, {"QUEST.dlg", "Greet"}, {"Other", ""}, {"Quest.txt", ""}};
  for (const Case& c : cases) {
    DialogWorld w;
    w.Write("One", "Quest.dlg", Section("Quest", "Greet", {"Speaker=A"}));
    w.Write("One", "Side.dlg", Section("Side", "Side", {"Speaker=B"}));
    w.Engine->LoadDialogFiles("One", c.file);
    if (*c.loaded) {
      ASSERT_EQ(w.Engine->Trees.Num(), 1) << c.file;
      EXPECT_NE(w.Tree(c.loaded), nullptr) << c.file;
    } else {
      EXPECT_EQ(w.Engine->Trees.Num(), 0) << c.file;
    }
  }
}

// A reference finds its file in the subfolder whatever the case of the letters
// of the file's name ("T.Bye" of a file t.dlg): the file is one file, and a
// section of it one node, however the references spell its name, so that a
// node's SpokenMax and enabling count once, as the editor shows one node.
TEST(ImportTest, AFileNamedInOtherLettersIsOneFile) {
  for (bool inPlace : {true, false}) {
    ImportDialog::ReadsInPlace() = inPlace;
    DialogWorld w;
    w.Write("Case", "t.dlg",
            Section("t", "Root", {"Controller=A"}, {"Start"}) + Section("t", "A", {"Speaker=A"}) +
                Section("t", "Start", {"Speaker=A"}, {"Bye", "T.Bye", "t.Bye"}) + Section("t", "Bye", {"Speaker=A"}, {"T.Start"}));
    w.Write("Case", "Other.dlg",
            Section("Other", "Root", {"Controller=A"}, {"Side"}) + Section("Other", "A", {"Speaker=A"}) +
                Section("Other", "Side", {"Speaker=A"}, {"T.Bye", "t.Bye"}));
    LogCapture quiet;
    w.Engine->LoadDialogFiles("Case", "");
    ADialogTree* start = w.Tree("Start");
    ADialogTree* side = w.Tree("Side");
    ASSERT_NE(start, nullptr) << inPlace;
    ASSERT_NE(side, nullptr) << inPlace;
    ADialogNode* s = start->NextNodes(0);
    // Three links to one node make one next node; its link back is the node itself.
    ASSERT_EQ(s->NextNodes.Num(), 1) << inPlace;
    ADialogNode* bye = s->NextNodes(0);
    ASSERT_EQ(bye->NextNodes.Num(), 1) << inPlace;
    EXPECT_EQ(bye->NextNodes(0), s) << inPlace;
    ASSERT_EQ(side->NextNodes(0)->NextNodes.Num(), 1) << inPlace;
    EXPECT_EQ(side->NextNodes(0)->NextNodes(0), bye) << inPlace;
  }
  ImportDialog::ReadsInPlace() = true;
}

TEST(ImportTest, MissingSectionsAndRefusedReferences) {
  DialogWorld w;
  std::string chain;
  const int links = 1005;
  for (int i = 0; i < links; ++i) chain += Section("Deep", "N" + std::to_string(i), {"Speaker=A"}, {"N" + std::to_string(i + 1)});
  w.Write("Bad", "Deep.dlg", chain);
  w.Write("Bad", "Odd.dlg", Section("Odd", "Odd", {"Speaker=A"}, {"Missing", "sub/Deep.N0", "a\\b.N0", "c:d.N0"}));
  LogCapture log;
  w.Engine->LoadDialogFiles("Bad", "");
  EXPECT_THAT(log.Lines(), ::testing::Not(::testing::Contains(HasSubstr("nested too deeply"))));
  EXPECT_THAT(log.Lines(), ::testing::Contains(HasSubstr("Couldn't find dialog node 'N1005' in file")));
  EXPECT_THAT(log.Lines(), ::testing::Contains(HasSubstr("Couldn't find dialog node 'Missing' in file")));
  for (const char* ref : {"sub/Deep.N0", "a\\b.N0", "c:d.N0"})
    EXPECT_THAT(log.Lines(), ::testing::Contains(std::string("Dialog: ImportDialog::ImportDialog: bad file name in reference '") + ref + "'"));
  ADialogTree* odd = w.Tree("Odd");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->NextNodes(0)->NextNodes.Num(), 0);
  // The chain imports whole, to its last section.
  ADialogTree* deep = w.Tree("N0");
  ASSERT_NE(deep, nullptr);
  int depth = 0;
  for (ADialogNode* n = deep->NextNodes(0); n && n->NextNodes.Num() > 0; n = n->NextNodes(0)) ++depth;
  EXPECT_EQ(depth, links - 1);
}

}  // namespace
