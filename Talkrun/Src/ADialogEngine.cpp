// ADialogEngine: the game's trees and participants and the look-ups over them.
#include "conversationfile/ConversationFile.h"
#include "ImportDialog.h"
#include "TalkrunClasses.h"

// Follows the helper's level, its level info and its game, which must be an ADialogGameInfo. Each
// check halts on a missing link, so the only null this can return is a game whose DialogEngine
// field is unset, which the callers below test for.
ADialogEngine* ADialogEngine::GetInstance(AActor* Helper) {
  guard(ADialogEngine::GetInstance);
  check(Helper);
  check(Helper->GetLevel());
  check(Helper->GetLevel()->GetLevelInfo());
  check(Cast<ADialogGameInfo>(Helper->GetLevel()->GetLevelInfo()->Game));
  return Cast<ADialogGameInfo>(Helper->GetLevel()->GetLevelInfo()->Game)->DialogEngine;
  unguard;
}

ADialogNode* ADialogEngine::GetNode(AActor* Helper, FName Name) {
  guard(ADialogEngine::GetNode);
  ADialogEngine* engine = GetInstance(Helper);
  if (!engine) return nullptr;
  // The first tree in Trees order that holds the name wins; null trees are skipped.
  for (ADialogTree* tree : engine->Trees)
    if (tree)
      if (ADialogNode* n = tree->GetNode(Name)) return n;
  return nullptr;
  unguard;
}

ADialogController* ADialogEngine::NameToDC(AActor* Helper, FName Name) {
  guard(ADialogEngine::NameToADC);
  ADialogEngine* engine = GetInstance(Helper);
  if (!engine) return nullptr;
  for (ADialogController* p : engine->Participants)
    if (p && FName(*p->SpeakerName, FNAME_Find) == Name) return p;
  return nullptr;
  unguard;
}

ADialogController* ADialogEngine::StringToDC(AActor* Helper, const FString& Name) {
  guard(ADialogEngine::StringToDC);
  ADialogEngine* engine = GetInstance(Helper);
  if (!engine) return nullptr;
  // Compares the speaker text directly; the first matching participant wins.
  for (ADialogController* p : engine->Participants)
    if (p && p->SpeakerName == Name) return p;
  return nullptr;
  unguard;
}

AActor* ADialogEngine::NameToActor(AActor* Helper, FName Name) {
  guard(ADialogEngine::NameToActor);
  ADialogController* dc = NameToDC(Helper, Name);
  return dc ? dc->Actor : nullptr;
  unguard;
}

AActor* ADialogEngine::StringToActor(AActor* Helper, const FString& Name) {
  guard(ADialogEngine::StringToActor);
  ADialogController* dc = StringToDC(Helper, Name);
  return dc ? dc->Actor : nullptr;
  unguard;
}

ADialogTree* ADialogEngine::GetDialogByTopic(FName Topic) {
  guard(ADialogEngine::GetDialogByTopic);
  // A None topic logs both the bad-topic line and the not-found line, then returns null.
  // Otherwise, when topics repeat, the earliest tree added is returned.
  if (Topic == NAME_None) GLog->Logf(NAME_Dialog, "(ADialogEngine::GetDialogByTopic) Bad Topic (%s)", *Topic);
  else
    for (ADialogTree* tree : Trees)
      if (tree && tree->Topic == Topic) return tree;
  GLog->Logf(NAME_Dialog, "(ADialogEngine::GetDialogByTopic) Unable to find any dialog about %s", *Topic);
  return nullptr;
  unguard;
}

// Result is appended to and never cleared, so the return value is 1 whenever Result ends
// non-empty, including entries it held before the call. With an empty or all-null List, every tree
// that was not imported qualifies.
int ADialogEngine::GetDialogByParticipants(const TArray<ADialogController*>& List, TArray<ADialogTree*>& Result) {
  guard(ADialogEngine::GetDialogByParticipants);
  TArray<ADialogController*> listed;
  for (ADialogController* p : List) {
    if (!p) {
      GLog->Logf(NAME_Dialog, "(ADialogEngine::GetDialogByParticipants) Bad Speaker string '%s'", "");
      continue;
    }
    listed.AddItem(p);
  }
  for (ADialogTree* tree : Trees) {
    // Imported trees are never offered by participant.
    if (!tree || tree->bImported) continue;
    bool all = true;
    for (ADialogController* p : listed)
      if (!tree->HasSpeaker(p->SpeakerName)) all = false;
    if (all) Result.AddUniqueItem(tree);
  }
  return Result.Num() > 0 ? 1 : 0;
  unguard;
}

// The topic is only looked up. A name never entered gives None, which turns off both the duplicate
// check and the cross-file warning. Trees passed with Imported set skip both. Example: files A and
// B both declare "Greet", so B's tree is added after A's, the warning names both files, and the
// look-up by topic returns A's.
void ADialogEngine::AddDialogTree(const FString& Name, ADialogNode* Root, bool Imported) {
  guard(ADialogEngine::AddDialogTree);
  if (!Root) return;
  // A topic named again for the same root (a Conversation line written twice)
  // is one tree: a second would stand beside the first and never be played.
  const FName topic(*Name, FNAME_Find);
  for (ADialogTree* t : Trees)
    if (!Imported && t && !t->bImported && topic != NAME_None && t->Topic == topic && t->NextNodes.ContainsItem(Root)) return;
  // The same topic in another file: a look-up by topic finds the first tree
  // only, and the other plays only when its file is loaded alone.
  if (!Imported && topic != NAME_None)
    for (ADialogTree* t : Trees)
      if (t && !t->bImported && t->Topic == topic && t->NextNodes.Num() > 0 && t->NextNodes(0) &&
          !(t->NextNodes(0)->SourceFile == Root->SourceFile)) {
        GLog->Logf(NAME_Warning, "Topic '%s' is in both '%s' and '%s': the first is played; load '%s' alone to play its own", *Name,
                   *t->NextNodes(0)->SourceFile, *Root->SourceFile, *Root->SourceFile);
        break;
      }
  // The tree is spawned in the engine's level. It is initialised before its imported flag is set.
  ADialogTree* tree = CastChecked<ADialogTree>(GetLevel()->SpawnActor(ADialogTree::StaticClass()));
  tree->Init(Name, Root);
  tree->bImported = Imported ? 1 : 0;
  Trees.AddUniqueItem(tree);
  unguard;
}

UFont* ADialogEngine::LoadSubtitleFont(const FString& Path) {
  guard(ADialogEngine::LoadSubtitleFont);
  // An object already in memory is returned without loading. On failure the quiet load gives null,
  // which is logged and returned.
  if (UFont* present = FindObject<UFont>(nullptr, *Path)) return present;
  UFont* font = Cast<UFont>(UObject::StaticLoadObject(UFont::StaticClass(), nullptr, *Path, nullptr, LOAD_Quiet));
  if (!font) GLog->Logf(NAME_Dialog, "LoadSubtitleFont: can't load '%s'", *Path);
  return font;
  unguard;
}

void ADialogEngine::FindDialogFiles(const FString& Subdir, TArray<FString>& Files) {
  guard(ADialogEngine::FindDialogFiles);
  // The result has the form <dialog path>\Subdir\, and each file found is added to Files as a full
  // path under it.
  FString folder = ImportDialog::GetDialogPath() + "\\" + Subdir + "\\";
  // A folder's name holds no NUL: the file system would be asked for the folder
  // its name is cut to.
  if (folder.Std().find('\0') != std::string::npos) {
    GLog->Logf(NAME_Warning, "FindDialogFiles: the folder '%s' holds a NUL byte, which no folder's name holds: no conversation file is found",
               conversationfile::ShownText(folder.Std()).c_str());
    return;
  }
  TArray<FString> names;
  // Only files are listed, not folders. Files is appended to, not cleared.
  GFileManager->FindFiles(names, *(folder + "*." + ImportDialog::GetDialogExt()), true, false);
  for (const FString& n : names) Files.AddItem(folder + n);
  unguard;
}

void ADialogEngine::LoadDialogFiles(const FString& Subdir, const FString& File) {
  guard(ADialogEngine::LoadDialogFiles);
  // The current subfolder is restored after all files are read. The unfollowed-reference count and
  // the list of unread files start empty for this load.
  FString savedSubdir = ImportDialog::CurrentSubdir();
  ImportDialog::CurrentSubdir() = Subdir;
  ImportDialog::UnfollowedReferences() = 0;
  ImportDialog::FilesNotRead().clear();
  TArray<FString> files;
  FindDialogFiles(Subdir, files);
  if (!File.IsEmpty()) {
    FString wanted = File;
    int32_t dot = wanted.InStr(".", true);
    // Example: "intro" becomes "intro.<ext>", while "intro.txt" becomes "intro.txt.<ext>".
    if (dot < 0 || appStricmp(*wanted.Mid(dot + 1), *ImportDialog::GetDialogExt()) != 0) wanted += FString(".") + ImportDialog::GetDialogExt();
    TArray<FString> kept;
    for (const FString& f : files) {
      int32_t slash = f.InStr("\\", true);
      // The name after the last backslash is compared without regard to case. Only the first match
      // is kept, and with no match the list is left empty, so nothing is read.
      if (appStricmp(*f.Mid(slash + 1), *wanted) == 0) {
        kept.AddItem(f);
        break;
      }
    }
    files = kept;
  }
  for (const FString& f : files) {
    const bool inPlace = ImportDialog::ReadsInPlace();
    FDialogSection* root = inPlace ? nullptr : ImportDialog::FindSection(f, "Root");
    const FConfigSectionView* rootView = inPlace ? ImportDialog::FindSectionView(f, "Root") : nullptr;
    // A file with a Root section is imported with CurrentFile pointing at it. A file without one
    // becomes a single tree named after its first section, whose root is loaded from that section.
    if (root || rootView) {
      FString savedFile = ImportDialog::CurrentFile();
      ImportDialog::CurrentFile() = f;
      if (rootView) ImportDialog::ImportFromView(this, *rootView);
      else Import(root);
      ImportDialog::CurrentFile() = savedFile;
    } else {
      FString name = ImportDialog::GetFirstSection(f);
      ADialogNode* node = Cast<ADialogNode>(ImportDialog::LoadDialog(this, ADialogNode::StaticClass(), f, name));
      AddDialogTree(name, node, false);
    }
  }
  ImportDialog::CurrentSubdir() = savedSubdir;
  // Trees collected during import are added only after every file is read, and they are marked
  // imported. EndLoad comes last.
  for (auto& entry : ImportDialog::ImportedTrees()) {
    GLog->Logf("Adding imported tree: %s", *entry.first);
    AddDialogTree(entry.first, entry.second, true);
  }
  ImportDialog::EndLoad();
  unguard;
}
