// Shared fixtures of the Talkrun tests: a level with a test guard class, and a
// log capture.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DialogCondition.h"
#include "ImportDialog.h"
#include "SampleScript.h"
#include "TalkrunClasses.h"
#include "engine/Engine.h"

namespace talkruntest {

// An actor with one script-visible field of each kind conditions meet.
class ATestGuard : public AActor {
  DECLARE_CLASS(ATestGuard, AActor, 0, TalkrunTest)
  union {
    struct {
      BITFIELD bAlive : 1;
      BITFIELD bAsleep : 1;
    };
    BITFIELD GuardFlags = 0;
  };
  int32_t Health = 0;
  float Morale = 0;
  FString Title;
  AActor* Enemy = nullptr;
  uint8_t Mood = 0;
  FName Faction;
};

// Collects log lines while it lives.
class LogCapture : public FLogCapture {
 public:
  std::vector<std::string> Lines() const { return Texts(); }
  void Clear() { FLogCapture::Lines.clear(); }
};

// A game with a conversation engine, over a scratch folder that holds the host's
// configuration and the conversation files ("<folder>/Dialog/<subfolder>/").
class DialogWorld {
 public:
  DialogWorld() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "talkrun.XXXXXX").string();
    Folder = mkdtemp(tmpl.data());
    std::ofstream(Folder + "/Host.ini") << "[Core.System]\nDialogPath=" << Folder << "/Dialog\nDialogExt=dlg\n";
    GConfig->SetDefaultFile((Folder + "/Host.ini").c_str());
    ImportDialog::ResetSettings();
    TalkrunSample::DefineEnums();
    Game = std::make_unique<UGameEngine>("TalkLevel", ADialogGameInfo::StaticClass());
    Level = Game->GetLevel();
    Engine = static_cast<ADialogEngine*>(Level->SpawnActor(ADialogEngine::StaticClass()));
    static_cast<ADialogGameInfo*>(Level->GetLevelInfo()->Game)->DialogEngine = Engine;
  }
  ~DialogWorld() {
    Game.reset();
    GConfig->SetDefaultFile("");
    GConfig->Flush();
    ImportDialog::ResetSettings();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  DialogWorld(const DialogWorld&) = delete;
  DialogWorld& operator=(const DialogWorld&) = delete;

  // Writes a conversation file of a subfolder.
  void Write(const std::string& Subdir, const std::string& Name, const std::string& Text) const {
    std::filesystem::create_directories(Folder + "/Dialog/" + Subdir);
    std::ofstream(Folder + "/Dialog/" + Subdir + "/" + Name, std::ios::binary) << Text;
  }
  ADialogTree* Tree(const char* Topic) const {
    for (ADialogTree* t : Engine->Trees)
      if (t && t->Topic == FName(Topic, FNAME_Find)) return t;
    return nullptr;
  }
  ADialogController* Participant(const char* Speaker) const { return ADialogEngine::StringToDC(Engine, Speaker); }

  std::string Folder;
  std::unique_ptr<UGameEngine> Game;
  ULevel* Level = nullptr;
  ADialogEngine* Engine = nullptr;
};

}  // namespace talkruntest
