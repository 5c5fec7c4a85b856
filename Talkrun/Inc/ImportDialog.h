// Reading conversation files into actors: settings, listing, references between
// sections, value clean-up and enumerations. The import state is process-wide and
// lives while the package is loaded; the caches are emptied after each load.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TalkrunClasses.h"

namespace ImportDialog {

// Root folder of conversation files ("DialogPath" of section "Core.System").
const FString& GetDialogPath();
// Extension of conversation files without the dot ("DialogExt").
const FString& GetDialogExt();
// The name of a file's first section; "" when none or unreadable (logged). The
// file is read as its sections are, and held for the load.
FString GetFirstSection(const FString& File);
// Imports the section Node of File (CurrentFile switched while it runs).
ADialog* LoadDialog(AActor* Allocator, UClass* Class, const FString& File, const FString& Node);
// The actor for a reference ("Node" or "File.Node"), imported on first use; null
// when its section is missing or the reference is refused.
ADialog* ImportDialog(AActor* Allocator, UClass* Class, const FString& Reference);

// The import state.
FString& CurrentSubdir();
FString& CurrentFile();
TMap<FString, ADialog*>& ImportCache();
TMap<FString, ADialogNode*>& ImportedTrees();
// References that named a section or file that is not there, or a file outside
// the subfolder (each logged as it is met), since the count was last set to 0:
// LoadDialogFiles sets it to 0 as it starts.
int& UnfollowedReferences();
// The files refused since the list was last emptied (too large, not read whole,
// holding a NUL byte), each with why as the end of a sentence; LoadDialogFiles
// empties it as it starts.
std::vector<std::pair<FString, FString>>& FilesNotRead();
// Reads the bytes of a conversation file as the import does, File naming it in
// the log: null (logged, and listed in FilesNotRead) for bytes that hold a NUL
// byte; else the file parsed. Each line that sets nothing (no section, property
// or comment: a key without its '=', a section line without its ']'; or a
// property before the first section) is named in the log,
// the first 20 of a file one by one and the rest counted; *Named, when given,
// receives how many there are.
std::shared_ptr<FConfigFile> ReadConversationBytes(const FString& File, std::string Bytes, size_t* Named = nullptr);
// Forgets the cached settings (the package's unload does the same).
void ResetSettings();
// A section of a file, asked of the configuration cache once per file and load:
// the parsed files stay held until EndLoad, whatever the cache does meanwhile.
FDialogSection* FindSection(const FString& File, const FString& Section);
// The same section as views into the file's bytes (see FConfigSectionView).
const FConfigSectionView* FindSectionView(const FString& File, const FString& Section);
// Imports an actor from a section's views, as its class's Import would from the
// section's map.
void ImportFromView(ADialog* Actor, const FConfigSectionView& View);
// Whether the import reads sections in place, from views into the files' bytes
// (the default), or through the classes' Import of the copied section maps. Both
// give the same actors; the switch lets tests hold one against the other.
bool& ReadsInPlace();
// The keys a section is read for, numbered from 0 (an empty text past the last),
// and the number of a key among them by exact match, -1 when none.
std::string_view ReadKeyName(int Number);
int ReadKeyNumber(std::string_view Key);
// Ends a load: empties ImportCache, ImportedTrees, the files held and the
// enumerations found.
void EndLoad();

}  // namespace ImportDialog

// A value's text: its first line without the blanks and tabs around it
// (conversationfile::ValueText).
FString SplitNewLine(const FString& Value);
// The first token of Line (up to the token separator), cut before "//" and
// trimmed of blanks and tabs; Line keeps the rest ("" when no separator)
// (conversationfile::NextToken).
FString NextToken(FString& Line);
// The index of the enumerator of Type whose name after its first "_" equals
// Value; 0 for an empty value and (logged) for unknown types or names.
int StrToEnum(const FString& Type, const FString& Value, const FString& Package = "Talkrun");
