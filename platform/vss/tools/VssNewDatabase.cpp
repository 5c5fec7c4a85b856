// VssNewDatabase: makes a source-control database in a folder, with its first
// user, for a workspace to bind to; and adds more users to one.
//
//   VssNewDatabase FOLDER NAME USER
//   VssNewDatabase --add-user FOLDER USER
//
// The first form makes the database: FOLDER is made if missing and must not hold
// a database yet; NAME is the database's name; USER its first user. The second
// adds USER to the database in FOLDER, which must hold one whose settings file
// reads as a database's and whose users' file can be read whole and written, and
// must not have that user yet (nobody's password is changed by it). The password is read from
// standard input: at a terminal it is asked for twice, not echoed; otherwise it is
// the first line. It is never taken from the command line, never shown and never
// logged.
//
// Exit code 0 when the database or the user was made, 1 when it could not be
// (nothing is made when the password cannot be read), 2 for a usage error.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "vss/VssStore.h"
#include "win32/ErrHandlingApi.h"
#include "win32/FileLock.h"
#include "win32/FileSave.h"
#include "win32/Profile.h"
#include "programexit/ProgramExit.h"

namespace {

// The longest password read, in bytes: a longer line is refused, never cut.
constexpr size_t kMaxPasswordBytes = 255;

// Overwrites a text that held a password before it is freed.
void Wipe(std::string& text) {
  volatile char* bytes = text.data();
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

// Reads one line of standard input into `line` (without its end), at most
// kMaxPasswordBytes bytes. False, with why, for an empty input, a longer line or
// a NUL byte.
bool ReadLine(std::string& line, std::string& why) {
  line.clear();
  bool ended = false;
  for (;;) {
    char c = 0;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Wipe(line);
      why = std::string("cannot read standard input: ") + strerror(errno);
      return false;
    }
    if (n == 0) break;
    if (c == '\n') {
      ended = true;
      break;
    }
    if (c == '\0') {
      Wipe(line);
      why = "the password holds a NUL byte";
      return false;
    }
    if (line.size() == kMaxPasswordBytes) {
      Wipe(line);
      why = "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
      return false;
    }
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return why = ended ? "the password is empty" : "no password on standard input", false;
  return true;
}

// Asks at the terminal with echo off.
bool AskAtTerminal(const char* prompt, std::string& line, std::string& why) {
  termios saved{};
  const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  fputs(prompt, stderr);
  fflush(stderr);
  const bool read = ReadLine(line, why);
  if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  fputc('\n', stderr);
  return read;
}

bool ReadPassword(const std::string& user, std::string& password, std::string& why) {
  if (!isatty(STDIN_FILENO)) return ReadLine(password, why);
  if (!AskAtTerminal(("Password for " + user + ": ").c_str(), password, why)) return false;
  std::string again;
  const bool same = AskAtTerminal("Again: ", again, why) && again == password;
  Wipe(again);
  if (!same) {
    Wipe(password);
    if (why.empty()) why = "the two passwords differ";
    return false;
  }
  return true;
}

int Usage() {
  fputs("usage: VssNewDatabase FOLDER NAME USER\n"
        "       VssNewDatabase --add-user FOLDER USER\n"
        "Makes a source-control database named NAME in FOLDER (made if missing; it must not hold one yet) with the\n"
        "user USER; or adds the user USER to the database in FOLDER. The user's password is read from standard\n"
        "input (asked twice at a terminal, not echoed).\n",
        stderr);
  return 2;
}

bool CheckUserName(const std::string& user) {
  if (VssIsValidUserName(user.c_str())) return true;
  fprintf(stderr,
          "VssNewDatabase: \"%s\" is not a user name (1 to 31 letters, digits, blanks, '.', '_' and '-', no blank at "
          "either end)\n",
          user.c_str());
  return false;
}

// Whether the users' file of the database in `folder` is one the store reads
// and writes (or is not there yet, and is made). Else says why, naming it: a
// damaged database is refused before the password is asked for, rather than
// after it with no reason.
bool UsersFileUsable(const std::string& folder) {
  const std::string users = folder + "/users.ini";
  struct stat st;
  std::string why;
  if (lstat(users.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    why = strerror(errno);
  } else if (S_ISLNK(st.st_mode)) {
    why = "it is a link; the store neither writes through it nor replaces it";
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a file";
  } else if (uint64_t(st.st_size) > kVssMaxRecordSize) {
    why = "it is larger than " + std::to_string(kVssMaxRecordSize) + " bytes, the most the store reads";
  } else if (access(users.c_str(), R_OK | W_OK) != 0) {
    why = strerror(errno);
  } else if ((why = win32::WhyNotSavable(users, false)).empty()) {
    return true;  // a save replaces it: it, and its folder, take the change
  }
  fprintf(stderr, "VssNewDatabase: the users' file %s cannot be used (%s); nothing was changed\n", users.c_str(),
          why.c_str());
  return false;
}

// Why the users' file of the database in `folder` was not written, as a clause:
// the profile writer's own words, else what can be seen of the file and its
// folder now.
std::string WhyNotWrittenUsers(const std::string& folder) {
  std::string why = ProfileLastWriteFailure();
  if (why.empty()) why = win32::WhyNotSavable(folder + "/users.ini", false);
  return why.empty() ? "it could not be written" : why;
}

// The second form: one more user of the database in `folder`.
int AddUser(const std::string& folder, const std::string& user) {
  if (!CheckUserName(user)) return 2;
  struct stat st;
  if (stat((folder + "/srcsafe.ini").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fprintf(stderr, "VssNewDatabase: %s holds no database; nothing was changed\n", folder.c_str());
    return 1;
  }
  // A settings file that is no database's, or a users' file that does not read
  // whole (a record cut short, a user listed twice), is named and left as it is:
  // the user would be added to a file whose other records are lost to the store.
  VssSettingsFile settings;
  std::string why;
  if (!VssStoreReadSettings(folder.c_str(), settings, why)) {
    fprintf(stderr, "VssNewDatabase: %s; nothing was changed\n", why.c_str());
    return 1;
  }
  // What the studio names of the settings when it opens the database, named
  // here too: the user is added all the same, since the settings are not
  // written.
  for (const std::string& line : settings.unread)
    fprintf(stderr, "VssNewDatabase: the settings file %s/srcsafe.ini: %s\n", folder.c_str(), line.c_str());
  if (!UsersFileUsable(folder)) return 1;
  // Looked at before the password is asked for, and again, under the store's
  // lock, when the user is written.
  const std::string users = VssStoreUsersFault(folder.c_str());
  if (!users.empty()) {
    fprintf(stderr, "VssNewDatabase: %s; nothing was changed\n", users.c_str());
    return 1;
  }
  if (VssStoreHasUser(folder.c_str(), user.c_str())) {
    fprintf(stderr, "VssNewDatabase: the database in %s already has the user \"%s\"; nothing was changed\n",
            folder.c_str(), user.c_str());
    return 1;
  }
  std::string password;
  if (!ReadPassword(user, password, why)) {
    fprintf(stderr, "VssNewDatabase: %s; nothing was changed\n", why.c_str());
    return 1;
  }
  const bool added = VssStoreAddUser(folder.c_str(), user.c_str(), password.c_str(), 0, why);
  Wipe(password);
  if (!added || !VssStoreHasUser(folder.c_str(), user.c_str())) {
    if (why.empty()) why = WhyNotWrittenUsers(folder);
    fprintf(stderr, "VssNewDatabase: the user \"%s\" could not be added to the database in %s: %s\n", user.c_str(),
            folder.c_str(), why.c_str());
    return 1;
  }
  printf("Added the user \"%s\" to the database in %s\n", user.c_str(), folder.c_str());
  return 0;
}

}  // namespace

namespace {

int Run(int argc, char** argv) {
  // The one option is --add-user, first; a folder whose name starts with '-' is
  // given with its parent (./-x). Names and users may start with '-'.
  const bool adding = argc >= 2 && strcmp(argv[1], "--add-user") == 0;
  const int folderAt = adding ? 2 : 1;
  if (argc > folderAt && argv[folderAt][0] == '-' && argv[folderAt][1]) {
    fprintf(stderr, "VssNewDatabase: unknown option %s\n", argv[folderAt]);
    return Usage();
  }
  if (argc >= 2 && strcmp(argv[1], "--add-user") == 0) {
    if (argc != 4 || !*argv[2]) return Usage();
    return AddUser(argv[2], argv[3]);
  }
  if (argc != 4 || !*argv[1] || !*argv[2]) return Usage();
  const std::string folder = argv[1], name = argv[2], user = argv[3];
  if (name.find_first_of("\r\n") != std::string::npos) {
    fputs("VssNewDatabase: the database's name cannot hold a line break\n", stderr);
    return 2;
  }
  if (!CheckUserName(user)) return 2;
  struct stat st;
  if (stat((folder + "/srcsafe.ini").c_str(), &st) == 0) {
    fprintf(stderr, "VssNewDatabase: %s already holds a database; nothing was changed\n", folder.c_str());
    return 1;
  }
  // A database's file already there (a database half copied or half removed)
  // is named before the password is asked for.
  if (const std::string inTheWay = VssStoreFileInTheWay(folder.c_str()); !inTheWay.empty()) {
    fprintf(stderr, "VssNewDatabase: cannot make a database in %s: %s is already there; nothing was made\n",
            folder.c_str(), inTheWay.c_str());
    return 1;
  }
  // The folder takes the database's files, or nothing is asked for or made.
  const std::string where = win32::WhyNotWritableFolder(folder, true);
  if (!where.empty()) {
    fprintf(stderr, "VssNewDatabase: cannot make a database in %s: %s; nothing was made\n", folder.c_str(),
            where.c_str());
    return 1;
  }
  std::string password, why;
  if (!ReadPassword(user, password, why)) {
    fprintf(stderr, "VssNewDatabase: %s; nothing was made\n", why.c_str());
    return 1;
  }
  std::string failure;
  bool databaseThere = false;
  if (!VssStoreCreateDatabase(folder.c_str(), name.c_str(), failure, databaseThere)) {
    Wipe(password);
    // The folder held none of a database's files when it was looked at above:
    // one there now was made by another program while the password was asked for.
    if (databaseThere)
      fprintf(stderr,
              "VssNewDatabase: cannot make a database in %s: another program made a database there meanwhile (%s); "
              "nothing was made\n",
              folder.c_str(), failure.c_str());
    else
      fprintf(stderr, "VssNewDatabase: cannot make a database in %s: %s; nothing was made\n", folder.c_str(),
              failure.empty() ? "the reason is not known" : failure.c_str());
    return 1;
  }
  const bool added = VssStoreSetUser(folder.c_str(), user.c_str(), password.c_str(), 0);
  Wipe(password);
  if (!added) {
    fprintf(stderr, "VssNewDatabase: the database was made in %s, but the user \"%s\" could not be added: %s\n",
            folder.c_str(), user.c_str(), WhyNotWrittenUsers(folder).c_str());
    return 1;
  }
  printf("Made the database \"%s\" in %s with the user \"%s\"; its settings file is %s/srcsafe.ini\n", name.c_str(),
         folder.c_str(), user.c_str(), folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return programexit::Main("VssNewDatabase", Run, argc, argv); }
