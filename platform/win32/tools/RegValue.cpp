// Sets or shows one text value of the registry store, the one the programs of the
// toolset read their settings from (see win32/Registry.h for where it is):
//
//   RegValue [--registry FILE] set KEY NAME TEXT
//   RegValue [--registry FILE] get KEY NAME
//
// KEY is a full key path from its root, as 'HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\MediaPlayer'
// (roots: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS and
// HKEY_CURRENT_CONFIG); NAME is the value's name. `set` makes the key when it is
// missing, writes TEXT as a text value (REG_SZ), reads it back and says where it
// is; `get` prints the text. A key, name or text past the store's limits is refused
// by name before anything changes, and so is a change to a damaged file: the change
// would write the file anew from its sound part alone. Exit code 0 when done, 1 when
// the store refused the change (another program kept the store's lock past the
// wait: it is named, with its holder), the file is damaged or holds no such text
// value, 2 for a usage error.
#include <strings.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "win32/FileLock.h"
#include "win32/FileSave.h"
#include "win32/Registry.h"
#include "programexit/ProgramExit.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "RegValue: %s\n"
               "usage: RegValue [--registry FILE] set KEY NAME TEXT\n"
               "       RegValue [--registry FILE] get KEY NAME\n",
               why);
  return 2;
}

// The root of a key path and the path below it; false for an unknown root.
bool SplitKey(const std::string& path, HKEY& root, std::string& below) {
  static const struct {
    const char* name;
    HKEY root;
  } kRoots[] = {{"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                {"HKEY_USERS", HKEY_USERS},
                {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}};
  const size_t slash = path.find('\\');
  const std::string first = path.substr(0, slash);
  for (const auto& r : kRoots)
    if (strcasecmp(first.c_str(), r.name) == 0) {
      root = r.root;
      below = slash == std::string::npos ? std::string() : path.substr(slash + 1);
      return true;
    }
  return false;
}

// The text value NAME of the open key; false when there is none.
bool ReadText(HKEY key, const char* name, std::string& text) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  std::vector<char> data(size_t(size) + 1, 0);
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return false;
  text.assign(data.data(), strnlen(data.data(), size));
  return true;
}

// What of KEY (below its root), NAME and TEXT passes a limit of the store, in
// words; empty when all fit.
std::string PastALimit(const std::string& below, const std::string& name, const std::string* text) {
  if (below.size() > REG_MAX_KEY_PATH)
    return "the key path is " + std::to_string(below.size()) + " characters long; a key path below its root is at most " +
           std::to_string(REG_MAX_KEY_PATH);
  size_t start = 0;
  while (!below.empty() && start <= below.size()) {
    const size_t end = std::min(below.find('\\', start), below.size());
    const size_t length = end - start;
    if (length == 0) return "the key path holds an empty key name (two backslashes, or one at an end)";
    if (length > REG_MAX_KEY_NAME)
      return "a key name is " + std::to_string(length) + " characters long; a key name is at most " +
             std::to_string(REG_MAX_KEY_NAME);
    start = end + 1;
  }
  if (name.size() > REG_MAX_VALUE_NAME)
    return "the value name is " + std::to_string(name.size()) + " characters long; a value name is at most " +
           std::to_string(REG_MAX_VALUE_NAME);
  if (text && text->size() + 1 > REG_MAX_VALUE_DATA)
    return "the text is " + std::to_string(text->size()) + " bytes long; a value holds at most " +
           std::to_string(REG_MAX_VALUE_DATA - 1) + " bytes of text";
  return std::string();
}

}  // namespace

namespace {

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--registry") {
    if (!RegStoreUseFile(args[1].c_str())) {
      std::fprintf(stderr, "RegValue: the registry file '%s' cannot be used\n", args[1].c_str());
      return 1;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (!args.empty() && args[0] == "--registry") return Usage("--registry needs a file");
  if (args.empty()) return Usage("no command given");
  const std::string command = args[0];
  if (command != "set" && command != "get")
    return Usage(((command.size() > 1 && command[0] == '-' ? "unknown option " : "unknown command ") + command).c_str());
  if (args.size() != (command == "set" ? 4u : 3u)) return Usage("wrong number of arguments");
  HKEY root = nullptr;
  std::string below;
  if (!SplitKey(args[1], root, below)) return Usage(("unknown root in the key " + args[1]).c_str());
  const std::string& name = args[2];
  const char* file = RegStoreGetFile();
  const std::string where = file && *file ? std::string(" in ") + file : std::string(" in memory");
  const std::string limit = PastALimit(below, name, command == "set" ? &args[3] : nullptr);
  if (!limit.empty()) return Usage(limit.c_str());
  struct stat st;
  const bool missing = file && *file && lstat(file, &st) != 0;
  const bool notAFile = file && *file && stat(file, &st) == 0 && !S_ISREG(st.st_mode);
  // The store reads a damaged file as far as it is sound; a change would write it
  // anew from that part alone.
  const bool damaged = !notAFile && RegStoreIsDamaged();

  if (command == "get") {
    HKEY key = nullptr;
    std::string text;
    const bool found = RegOpenKeyExA(root, below.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS &&
                       ReadText(key, name.c_str(), text);
    if (key) RegCloseKey(key);
    const char* note = missing    ? " (the file does not exist)"
                       : notAFile ? " (it is not a regular file)"
                       : damaged ? " (the file is damaged: only what comes before the damage was read)"
                                 : "";
    if (!found) {
      std::fprintf(stderr, "RegValue: no text value '%s' in %s%s%s\n", name.c_str(), args[1].c_str(), where.c_str(),
                   note);
      return 1;
    }
    if (damaged) std::fprintf(stderr, "RegValue: %s%s\n", file, note);
    std::printf("%s\n", text.c_str());
    return 0;
  }

  if (notAFile) {
    std::fprintf(stderr, "RegValue: '%s' of %s could not be set%s: it is not a regular file\n", name.c_str(),
                 args[1].c_str(), where.c_str());
    return 1;
  }
  // A file the store could not write, or a folder that would not take it, is
  // refused before anything is made (the lock beside it included).
  const std::string unsavable = file && *file ? win32::WhyNotSavable(file, true) : std::string();
  if (!unsavable.empty()) {
    std::fprintf(stderr, "RegValue: '%s' of %s could not be set%s: %s\n", name.c_str(), args[1].c_str(),
                 where.c_str(), unsavable.c_str());
    return 1;
  }
  if (damaged) {
    std::fprintf(stderr,
                 "RegValue: the registry file %s is damaged; '%s' of %s was not set and the file is left as it is "
                 "(a change would write it anew from what comes before the damage)\n",
                 file, name.c_str(), args[1].c_str());
    return 1;
  }

  const std::string& text = args[3];
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExA(root, below.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS)
    status = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1));
  // What is said is what the store holds: read back through a key opened anew.
  std::string back;
  if (key) RegCloseKey(key);
  key = nullptr;
  const bool stored = status == ERROR_SUCCESS &&
                      RegOpenKeyExA(root, below.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS &&
                      ReadText(key, name.c_str(), back) && back == text;
  if (key) RegCloseKey(key);
  if (!stored) {
    std::fprintf(stderr, "RegValue: '%s' of %s could not be set%s: %s\n", name.c_str(), args[1].c_str(),
                 where.c_str(), RegStoreWhyRefused(status).c_str());
    return 1;
  }
  std::printf("%s: %s = %s%s\n", args[1].c_str(), name.c_str(), text.c_str(), where.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return programexit::Main("RegValue", Run, argc, argv); }
