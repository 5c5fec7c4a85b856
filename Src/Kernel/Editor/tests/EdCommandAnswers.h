// Running a workspace command as the user would: the answers to its boxes queued
// in order ("type:NAME" types into the input box and confirms, "cancel" cancels
// it, "yes", "no" and "ok" answer message boxes), and the message boxes shown as
// "Caption: text" with the workspace root written as "%R".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/WinResources.h"
#include "EdWorkspaceFixture.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace edtest {

class CommandFixture : public WorkspaceFixture {
 protected:
  // Queues `answers`, runs `command` on `item` by name and expects every answer to
  // have been asked for.
  void Run(RObject* item, const std::string& command, const std::vector<std::string>& answers) {
    for (const std::string& a : answers) {
      if (a == "type:") {  // the proposal erased
        win32::ScriptedUser::Queue(
            win32::user::Do([](HWND box) { SetWindowTextA(GetDlgItem(box, IDC_WIN_INPUT_EDIT), ""); }),
            win32::user::Key(VK_RETURN));
      } else if (a.rfind("type:", 0) == 0) {
        win32::ScriptedUser::Queue(win32::user::Type(IDC_WIN_INPUT_EDIT, a.substr(5)),
                                   win32::user::Key(VK_RETURN));
      } else if (a == "cancel") {
        win32::ScriptedUser::Queue(win32::user::Click(IDCANCEL));
      } else {
        ASSERT_TRUE(a == "yes" || a == "no" || a == "ok") << a;
        win32::ScriptedUser::Queue(win32::user::Answer(a == "yes" ? IDYES : a == "no" ? IDNO : IDOK));
      }
    }
    ASSERT_NE(item, nullptr) << command;
    ASSERT_TRUE(item->ExecuteCommandf("%s", command.c_str())) << command;
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << command << ": every answer was asked for";
  }
  // The message boxes shown since the test began, the root path as "%R".
  std::vector<std::string> Boxes() {
    const std::string root = *mWorkspace->OrbItemGetFullName(true);
    std::vector<std::string> texts;
    for (const win32::ShownBox& box : win32::ScriptedUser::History()) {
      if (box.kind != win32::ShownBox::Kind::MessageBox) continue;
      std::string text = box.caption + ": " + box.text;
      for (size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "%R");
      texts.push_back(text);
    }
    return texts;
  }
  // What a command's partner answers, as text.
  std::string Partner(RObject* item, const std::string& command) {
    CDatString result;
    EXPECT_TRUE(item->ExecuteCommand(result, (command + "_Disabled").c_str())) << command;
    return *result;
  }
};

}  // namespace edtest
