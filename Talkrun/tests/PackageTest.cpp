// The package's binding to the engine: class records, natives by exported name,
// event names, and the natives called the way the game's script calls them.
#include <dlfcn.h>

#include "TalkrunPackage.h"
#include "TalkrunTestSupport.h"

namespace {

using talkruntest::DialogWorld;

// One class as the engine knows it: its C++ name, its script name, and the script name of the
// class it derives from.
struct ClassCase {
  const char* Cpp;
  const char* Script;
  const char* Base;
};
// Ten classes; most list a base from this same table, while Dialog and DialogGameInfo derive from
// the engine's Actor and GameInfo.
const ClassCase kClasses[] = {
    {"ADialog", "Dialog", "Actor"},
    {"ADialogController", "DialogController", "Dialog"},
    {"ADialogControllerDefault", "DialogControllerDefault", "DialogController"},
    {"ADialogControllerPlayer", "DialogControllerPlayer", "DialogController"},
    {"ADialogEngine", "DialogEngine", "Dialog"},
    {"ADialogGameInfo", "DialogGameInfo", "GameInfo"},
    {"ADialogGameInfoLocal", "DialogGameInfoLocal", "DialogGameInfo"},
    {"ADialogNode", "DialogNode", "Dialog"},
    {"ADialogSession", "DialogSession", "Dialog"},
    {"ADialogTree", "DialogTree", "DialogNode"},
};

// Each record is found by script name and must carry the C++ name, class flags of exactly 4, the
// named parent and the package Talkrun as its outer; the record must also be the one held in the
// exported autoclass symbol.
TEST(PackageTest, ClassRecordsAndAutoclassExports) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.Cpp);
    UClass* record = UClass::FindClass(c.Script);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->CppName, FString(c.Cpp));
    EXPECT_EQ(record->ClassFlags, 4u);
    ASSERT_NE(record->GetSuperClass(), nullptr);
    EXPECT_STREQ(record->GetSuperClass()->GetName(), c.Base);
    EXPECT_STREQ(record->GetOuter()->GetName(), "Talkrun");
    // RTLD_DEFAULT searches every symbol already loaded in the process, so this works only if the
    // symbol is exported, for example autoclassADialog.
    auto* exported = static_cast<UClass**>(dlsym(RTLD_DEFAULT, (std::string("autoclass") + c.Cpp).c_str()));
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(*exported, record);
  }
}

TEST(PackageTest, NativesBoundByExportedNameInOrder) {
  // Listed in the order the natives are registered; the loop checks that each one's table position
  // is one more than the one before.
  const std::pair<const char*, const char*> natives[] = {
      {"ADialogNode", "IsValid"},           {"ADialog", "GetOggFilename"},
      {"ADialogSession", "TimeSinceLastSpoken"}, {"ADialogSession", "WhoIsSpeaking"},
      {"ADialogSession", "Contains"},       {"ADialogSession", "NodeCompleted"},
      {"ADialogSession", "AddDialog"},      {"ADialogEngine", "LoadSubtitleFont"},
      {"ADialogEngine", "NameToDC"},        {"ADialogEngine", "StringToDC"},
      {"ADialogEngine", "NameToActor"},     {"ADialogEngine", "StringToActor"},
      {"ADialogEngine", "GetNode"},         {"ADialogEngine", "GetDialogByTopic"},
      {"ADialogEngine", "GetDialogByParticipants"}, {"ADialogEngine", "LoadDialogFiles"},
      {"ADialogEngine", "FindDialogFiles"}, {"ADialogControllerPlayer", "UnlistenToKeyboard"},
      {"ADialogControllerPlayer", "ListenToKeyboard"}, {"ADialogController", "SetResumeTopic"},
      {"ADialogController", "SetAbortTopic"},
  };
  const std::vector<FNativeEntry>& table = GetNativeTable();
  int previous = -1;
  for (const auto& [cls, name] : natives) {
    SCOPED_TRACE(name);
    std::string exec = std::string("exec") + name;
    // The exported integer is named int, then the class, then exec and the native's name, for
    // example intADialogNodeexecIsValid; its value is the native's index in the table.
    auto* position = static_cast<int*>(dlsym(RTLD_DEFAULT, (std::string("int") + cls + exec).c_str()));
    ASSERT_NE(position, nullptr);
    // The first entry has no predecessor, so previous starts at -1 and the check is skipped once.
    if (previous >= 0) EXPECT_EQ(*position, previous + 1);  // registered one after another
    previous = *position;
    // The position is checked against the table size before it is used as an index.
    ASSERT_LT(static_cast<size_t>(*position), table.size());
    EXPECT_EQ(table[*position].ClassName, FString(cls));
    EXPECT_EQ(table[*position].FunctionName, FString(exec.c_str()));
    // A lookup by the plain name, without the exec prefix, must reach the same function as the
    // table row.
    const FNativeEntry* found = FindNative(UClass::FindClass(cls), name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Func, table[*position].Func);
  }
}

TEST(PackageTest, PackageInitMakesTheEventNames) {
  const char* events[] = {"NotifyGameSpeedChanged", "Talk", "NotifyNPCReady", "AddChoice", "RemoveChoice",
                          "NotifyDialogAborted", "NotifyDialogWalkedAway", "NotifyDialogScriptedAbort",
                          "NotifyDialogSpeakerDied", "NotifyDialogSpeakerTookDamage", "AudioFinished",
                          "TryResumeDialog", "TryNormalDialog", "TryAbortDialog", "TryInterruptRequestDialog",
                          "TryInterruptResponseDialog", "TryInterruptWalkAwayDialog", "NotifyInterruption"};
  void* handle = nullptr;
  // With a null handle the module entry still reports 1; PackageInit then has to fill the event
  // names.
  EXPECT_EQ(ModuleEntry(handle), 1);
  PackageInit();
  for (const char* e : events) {
    SCOPED_TRACE(e);
    // Each event name is held in an exported FName named TALKRUN_ followed by the event, for
    // example TALKRUN_Talk.
    auto* holder = static_cast<FName*>(dlsym(RTLD_DEFAULT, (std::string("TALKRUN_") + e).c_str()));
    ASSERT_NE(holder, nullptr);
    // A default FName means the name was never made; its text must then equal the event's own
    // name.
    EXPECT_NE(*holder, FName());
    EXPECT_STREQ(**holder, e);
  }
  // GPackage is a UTF-16 string, so it is compared as one.
  EXPECT_EQ(std::u16string(GPackage), u"Talkrun");
}

// Tobel and the player; "Greet" is Tobel's, "Bye" in a second file Mara's.
class NativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two files in the Town folder: in Greet.dlg, Tobel's Greet node may be spoken once and then
    // leads to the player's Ask node.
    world.Write("Town", "Greet.dlg",
                "[Root]\nController=Tobel\nController=PLAYER\nConversation=Greet\n\n[Tobel]\nSpeaker=Tobel\n\n"
                "[PLAYER]\nSpeaker=PLAYER\n\n[Greet]\nSpeaker=Tobel\nEnabled=True\nSpokenMax=1\nNextNode=Ask\n\n"
                "[Ask]\nSpeaker=PLAYER\nEnabled=True\n");
    world.Write("Town", "Bye.dlg", "[Root]\nController=Mara\nConversation=Bye\n\n[Mara]\nSpeaker=Mara\n\n[Bye]\nSpeaker=Mara\nEnabled=True\n");
  }
  DialogWorld world;
};

TEST_F(NativeTest, LoadDialogFilesWithOneParameterLoadsTheSubfolder) {
  // With the folder as the only parameter every file in it is loaded, so both trees exist and the
  // file search finds two files.
  FScriptCall(world.Engine, "LoadDialogFiles").Str("Town").Call();
  EXPECT_NE(world.Tree("Greet"), nullptr);
  EXPECT_NE(world.Tree("Bye"), nullptr);
  TArray<FString> files;
  FScriptCall(world.Engine, "FindDialogFiles").Str("Town").Array(files).Call();
  EXPECT_EQ(files.Num(), 2);
}

TEST_F(NativeTest, IsValidWithOneParameterAppliesSpokenMax) {
  // The second parameter limits loading to Greet.dlg, so Bye stays unloaded.
  FScriptCall(world.Engine, "LoadDialogFiles").Str("Town").Str("Greet").Call();
  EXPECT_EQ(world.Tree("Bye"), nullptr);  // one file only
  auto* node = FScriptCall(world.Engine, "GetNode").Name(FName("Greet")).CallResult<ADialogNode*>();
  ASSERT_NE(node, nullptr);
  struct Case {
    int Spoken;
    int Args;  // 1: session only; 2: with the limit flag set
    int Valid;
  } cases[] = {{0, 1, 1}, {1, 1, 0}, {1, 2, 1}, {5, 2, 1}};
  for (const Case& c : cases) {
    node->SpokenCount = c.Spoken;
    FScriptCall call(node, "IsValid");
    // The session parameter is passed as a null object.
    call.Object(nullptr);
    if (c.Args == 2) call.Bool(true);
    EXPECT_EQ(call.CallResult<INT>(), c.Valid) << c.Spoken << " spoken, " << c.Args << " parameters";
  }
}

TEST_F(NativeTest, GetDialogByParticipantsAppends) {
  FScriptCall(world.Engine, "LoadDialogFiles").Str("Town").Call();
  // Looks up a speaker's controller by string; NameToDC must give the same controller for the same
  // name.
  auto dc = [&](const char* speaker) { return FScriptCall(world.Engine, "StringToDC").Str(speaker).CallResult<ADialogController*>(); };
  ASSERT_NE(dc("Tobel"), nullptr);
  EXPECT_EQ(FScriptCall(world.Engine, "NameToDC").Name(FName("Mara")).CallResult<ADialogController*>(), dc("Mara"));

  TArray<ADialogController*> tobel;
  tobel.AddItem(dc("Tobel"));
  TArray<ADialogTree*> found;
  // The result is the number of trees in the output array after the call: here Greet alone.
  EXPECT_EQ(FScriptCall(world.Engine, "GetDialogByParticipants").Array(tobel).Array(found).CallResult<INT>(), 1);
  ASSERT_EQ(found.Num(), 1);
  EXPECT_EQ(found(0), world.Tree("Greet"));

  // Nothing of Tobel and Mara together: the array keeps what it held, so 1 still.
  TArray<ADialogController*> both;
  both.AddItem(dc("Tobel"));
  both.AddItem(dc("Mara"));
  // No tree has both speakers, so nothing is appended and the count stays at the one tree found
  // before.
  EXPECT_EQ(FScriptCall(world.Engine, "GetDialogByParticipants").Array(both).Array(found).CallResult<INT>(), 1);
  EXPECT_EQ(found.Num(), 1);
  TArray<ADialogTree*> none;
  // A fresh array with no match gives 0, which shows the count is the array's size and not the
  // number of new matches.
  EXPECT_EQ(FScriptCall(world.Engine, "GetDialogByParticipants").Array(both).Array(none).CallResult<INT>(), 0);
  EXPECT_EQ(none.Num(), 0);
}

TEST_F(NativeTest, TopicMapsTakeTheRecordByReference) {
  FScriptCall(world.Engine, "LoadDialogFiles").Str("Town").Call();
  ADialogController* tobel = world.Participant("Tobel");
  FAbortMapT abort;
  abort.Topic = "Greet";
  abort.Ending = 2;
  abort.Node = FName("Ask");
  // StructRef passes the record's address; each native appends one copy, equal field by field.
  FScriptCall(tobel, "SetAbortTopic").StructRef(&abort).Call();
  FScriptCall(tobel, "SetResumeTopic").StructRef(&abort).Call();
  ASSERT_EQ(tobel->AbortCurrent.Num(), 1);
  EXPECT_EQ(tobel->AbortCurrent(0), abort);
  ASSERT_EQ(tobel->ResumeCurrent.Num(), 1);
  EXPECT_EQ(tobel->ResumeCurrent(0), abort);
  // No address: the native works on a blank local record.
  FScriptCall(tobel, "SetAbortTopic").StructRef<FAbortMapT>(nullptr).Call();
  // A dotted name becomes a backslash path ending in .ogg: Town.Greet gives Town\Greet.ogg.
  EXPECT_EQ(FScriptCall(tobel, "GetOggFilename").Str("Town.Greet").CallResult<FString>(), FString("Town\\Greet.ogg"));
}

}  // namespace
