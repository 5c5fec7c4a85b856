// TalkrunHost, the game's stand-in, playing a conversation file T.dlg from a
// subfolder of a test's folder, along one path of choices or every path: what a
// save or an edit in the editor must leave as the game plays it.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TalkwrightTestApp.h"

namespace twtest {

// The file the tables' rows are read and saved as: a link "T.Node" names its own file.
inline constexpr char kTitle[] = "T";

// The topics of the table's conversation text.
inline std::vector<std::string> Topics(const std::string& nodes) {
  std::vector<std::string> topics;
  std::istringstream in(nodes);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 2 && line.front() == '[') topics.push_back(line.substr(1, line.size() - 2));
  return topics;
}

struct Played {
  int code = -1;
  std::string transcript;  // without the sound files' names, which a save writes anew
  int offered = 0;         // choices offered last, when the run stopped for want of one
};

// TalkrunHost on the file T.dlg (or file; "": the whole subfolder, as the game
// loads it) of the folder's subfolder (an ini Host.ini and the subfolder under
// Dialog/ in the folder), with the choices.
inline Played Play(const std::string& folder, const std::string& subfolder, const std::string& topic, const std::vector<int>& choices,
                   const std::string& file = "T.dlg") {
  std::string choose;
  for (int c : choices) choose += (choose.empty() ? "" : ",") + std::to_string(c);
  const std::string out = folder + "/play.txt";
  std::string command = "'" TALKRUN_HOST "' --ini '" + folder + "/Host.ini' --dialog-path '" + folder + "/Dialog' " + subfolder +
                        (file.empty() ? std::string() : " '" + file + "'") + " --topic '" + topic + "' --max-lines 200000 --delta 10" +
                        (choose.empty() ? std::string(" --choose 1000000") : " --choose " + choose + ",1000000") + " < /dev/null > '" +
                        out + "' 2>&1";
  Played played;
  int status = std::system(command.c_str());
  played.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(FolderTest::ReadFile(out));
  for (std::string line; std::getline(in, line);) {
    size_t sound = line.rfind("  [");
    if (sound != std::string::npos && line.ends_with(".ogg]")) line.erase(sound);
    // The files' places differ, and nothing else may.
    for (size_t at; (at = line.find("\\" + subfolder + "\\")) != std::string::npos;) line.replace(at, subfolder.size() + 2, "\\T\\");
    for (size_t at; (at = line.find("/" + subfolder + "/")) != std::string::npos;) line.replace(at, subfolder.size() + 2, "/T/");
    if (line.starts_with("  ") && line.find(". ") != std::string::npos) ++played.offered;
    else if (!line.starts_with("> ")) played.offered = 0;
    played.transcript += line + "\n";
  }
  return played;
}

// Every path of choices through the topic: the transcripts in the order the
// paths are taken. A path ends where no choice is offered, or after 64 paths.
inline std::vector<std::string> EveryPath(const std::string& folder, const std::string& subfolder, const std::string& topic,
                                          const std::string& file = "T.dlg") {
  std::vector<std::string> transcripts;
  std::vector<std::vector<int>> paths{{}};
  while (!paths.empty() && transcripts.size() < 64) {
    std::vector<int> path = paths.back();
    paths.pop_back();
    Played p = Play(folder, subfolder, topic, path, file);
    transcripts.push_back("exit " + std::to_string(p.code) + "\n" + p.transcript);
    // The choice past the path was not offered: each offered one is a path.
    if (p.code == 2 && p.offered > 0)
      for (int c = p.offered; c >= 1; --c) {
        std::vector<int> longer = path;
        longer.push_back(c);
        paths.push_back(longer);
      }
  }
  return transcripts;
}

}  // namespace twtest
