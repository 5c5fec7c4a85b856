// The scratch folder of a fuzz target: a dialog folder with the subfolder Sub,
// and the settings that point the runtime at it, made once per process and
// removed when the process ends (a fuzz run ends with exit).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ImportDialog.h"
#include "SampleScript.h"

struct FuzzFolder {
  // Prefix names the folder made in the temporary folder ("talkrunfuzz").
  explicit FuzzFolder(const std::string& Prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (Prefix + ".XXXXXX")).string();
    Path = mkdtemp(tmpl.data());
    static std::string* made = new std::string(Path);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*made, ec);
    });
    std::filesystem::create_directories(Path + "/Dialog/Sub");
    std::ofstream(Path + "/Host.ini") << "[Core.System]\nDialogPath=" << Path << "/Dialog\nDialogExt=dlg\n";
    GConfig->SetDefaultFile((Path + "/Host.ini").c_str());
    ImportDialog::ResetSettings();
    TalkrunSample::DefineEnums();
  }
  std::string Path;
};
