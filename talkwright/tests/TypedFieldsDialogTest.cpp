// Every edit control of every dialog template of the program, found in the resource
// table (a control added later is walked with no row of its own): each declares
// what it holds. A field only shown is read-only. A field a person types into is
// given the edges a typist reaches, a word, digits then a word, a blank first and
// an empty text; each answer is either stored exactly, as read back from the saved
// file, or refused in a box that names the field and what was typed, and nothing
// changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversationTable.h"
#include "TalkwrightTestApp.h"
#include "conversationfile/ConversationFile.h"
#include "nodes.h"
#include "property.h"
#include "resources.h"
#include "win32/Resources.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;
using D = CNodePropertiesDialog;
using P = CPropertyProperties;

class TypedFieldsDialogTest : public EditedCopyTest {
 protected:
  // The saved file's lines, without their line ends.
  std::vector<std::string> SavedLines() {
    std::vector<std::string> lines;
    conversationfile::ForEachLine(ReadFile(Path("Dialog/Edited/T.dlg")),
                                  [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
  }
  bool Saved(const std::string& line) {
    const std::vector<std::string> lines = SavedLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The message boxes shown since history position `seen`, their texts joined.
  static std::string BoxesSince(size_t seen) {
    std::string text;
    const auto& history = ScriptedUser::History();
    for (size_t k = seen; k < history.size(); ++k)
      if (history[k].kind == win32::ShownBox::Kind::MessageBox) text += history[k].text;
    return text;
  }
};

TEST_F(TypedFieldsDialogTest, EveryEditFieldStoresWhatIsTypedOrNamesIt) {
  CTalkwrightDoc* doc = Open(conversationtable::Root() + conversationtable::Speakers() +
                             "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=Bye\n"
                             "[Bye]\nSpeaker=Tobel\nEnabled=True\nLongText=Farewell.\n");
  ASSERT_NE(doc, nullptr);
  CNode* node = doc->FindNode("Start");
  ASSERT_NE(node, nullptr);
  // "\b" is Backspace over the selected text: the field is emptied.
  const char* const typed[] = {"0",   "-1",  "2147483647", "4294967295", "1e309",
                               "nan", "abc", "12abc",      " Stone",     "\b"};
  size_t edits = 0, walked = 0;
  // The program's resources, as it registers them when it starts.
  RegisterTalkwrightResources();
  const auto templates = win32::ListDialogTemplates(nullptr);
  ASSERT_FALSE(templates.empty());
  for (const auto& [key, dialog] : templates) {
    if (key.empty() || key[0] != '#') continue;
    const UINT dialogId = UINT(std::stoul(key.substr(1)));
    for (const win32::DialogItemTemplate& item : dialog->items) {
      std::string kind = item.windowClass;
      for (char& c : kind) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (kind != "EDIT" && kind.rfind("RICHEDIT", 0) != 0) continue;
      SCOPED_TRACE("template " + std::to_string(dialogId) + ", control " + std::to_string(item.id));
      ++edits;
      const TypedField* field = FindTypedField(dialogId, item.id);
      ASSERT_NE(field, nullptr) << "the field declares nothing it holds";
      SCOPED_TRACE(field->name);
      if (field->holds == FieldHolds::Shown) {
        EXPECT_NE(item.style & ES_READONLY, 0u) << "a person could type into a field that only shows";
        continue;
      }
      ++walked;
      for (const char* answer : typed) {
        const std::string asTyped = std::string(answer) == "\b" ? "" : answer;
        SCOPED_TRACE("typed [" + asTyped + "]");
        ActiveView()->selected = node;
        const std::string before = ReadFile(Path("Dialog/Edited/T.dlg"));
        const std::string name = node->GetName().Std();
        const size_t seen = ScriptedUser::History().size();
        if (field->holds == FieldHolds::NodeName) {
          // Typed, OK; a refusal's box answered and the dialog cancelled.
          ScriptedUser::Queue(user::Type(field->edit, answer), user::Click(IDOK), user::Answer(IDOK),
                              user::Click(IDCANCEL));
        } else {
          // The node's LongText line (the third of its list) opened, typed, OK; the
          // node's dialog OK. A refusal's box answered and both cancelled.
          ASSERT_EQ(field->holds, FieldHolds::LineValue);
          ScriptedUser::Queue(user::DoubleClick(D::IDC_PROPERTIES, 2), user::Type(field->edit, answer),
                              user::Click(IDOK), user::Click(IDOK), user::Answer(IDOK), user::Click(IDCANCEL),
                              user::Click(IDCANCEL));
        }
        doc->EditNodeProperties();
        const size_t left = ScriptedUser::Pending();
        ScriptedUser::TakePending();
        const std::string box = BoxesSince(seen);
        if (!box.empty()) {
          // Refused, named: the field, what was typed; nothing changed.
          EXPECT_EQ(left, 0u);
          EXPECT_NE(box.find(field->name), std::string::npos) << box;
          EXPECT_NE(box.find(asTyped), std::string::npos) << box;
          EXPECT_EQ(node->GetName().Std(), name);
          EXPECT_FALSE(doc->IsModified());
          continue;
        }
        ASSERT_TRUE(doc->DoFileSave());
        if (field->holds == FieldHolds::NodeName) {
          // Taken as typed, and as a section line gives it back: no blank around it.
          EXPECT_EQ(node->GetName().Std(), asTyped);
          EXPECT_TRUE(Saved("[" + asTyped + "]")) << ReadFile(Path("Dialog/Edited/T.dlg"));
          EXPECT_EQ(std::string(conversationfile::Trim(asTyped)), asTyped) << "a name with a blank around it taken";
          EXPECT_FALSE(asTyped.empty()) << "an empty name taken";
        } else {
          EXPECT_TRUE(Saved("LongText=" + asTyped)) << ReadFile(Path("Dialog/Edited/T.dlg"));
        }
        EXPECT_NE(ReadFile(Path("Dialog/Edited/T.dlg")), before);
      }
    }
  }
  // The node's name, a line's value and the script's word count.
  EXPECT_GE(edits, 3u);
  EXPECT_GE(walked, 2u);
}

}  // namespace
}  // namespace twtest
