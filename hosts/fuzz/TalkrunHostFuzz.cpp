// TalkrunHost's start: any ini and any folder of conversation files, loaded as
// the program loads them (--check: ini, files, the topic's tree, its speakers and
// their pawns), in one process many times. No crash, no leak, no hang.
//
// The input is split at lines "=====": the topic, the ini, then one .dlg file
// each (F0.dlg, F1.dlg, ...).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"

int TalkrunHostMain(int argc, char** argv);

namespace {

// The scratch folder, made once per process and removed when it ends (a fuzz run
// ends with exit).
struct Folder {
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "talkrunhostfuzz.XXXXXX").string();
    Path = mkdtemp(tmpl.data());
    static std::string* made = new std::string(Path);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*made, ec);
    });
    // The program's own output is of no use here; the fuzzer reports on stderr.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  }
  std::string Path;
};

std::vector<std::string_view> Split(std::string_view Text) {
  std::vector<std::string_view> parts;
  const std::string_view cut = "\n=====\n";
  for (;;) {
    size_t at = Text.find(cut);
    parts.push_back(Text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    Text.remove_prefix(at + cut.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static Folder* folder = new Folder();
  std::vector<std::string_view> parts = Split(std::string_view(reinterpret_cast<const char*>(Data), Size));
  std::string topic(parts[0].substr(0, parts[0].find('\n')));
  std::error_code ec;
  std::filesystem::remove_all(folder->Path + "/Dialog", ec);
  std::filesystem::create_directories(folder->Path + "/Dialog/Sub");
  std::ofstream(folder->Path + "/TalkrunHost.ini", std::ios::binary | std::ios::trunc)
      << (parts.size() > 1 ? parts[1] : std::string_view());
  for (size_t i = 2; i < parts.size(); ++i)
    std::ofstream(folder->Path + "/Dialog/Sub/F" + std::to_string(i - 2) + ".dlg", std::ios::binary) << parts[i];
  GConfig->Flush();  // the files change faster than their time stamps
  std::string ini = folder->Path + "/TalkrunHost.ini", dialog = folder->Path + "/Dialog";
  std::vector<std::string> args = {"TalkrunHost", "--check", "--ini", ini, "--dialog-path", dialog, "Sub", "--topic", topic};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  TalkrunHostMain(static_cast<int>(argv.size()), argv.data());
  return 0;
}
