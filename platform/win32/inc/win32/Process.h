// Starting programs from our Win32 layer.
//
// CreateProcessA splits the command line by the platform's rules (blanks
// separate arguments; double quotes group; 2n backslashes before a quote give n
// backslashes and the quote's meaning, 2n + 1 give n and a literal quote; other
// backslashes are literal) and starts the program with posix_spawn - no shell,
// so nothing in the line is interpreted further. The program is lpApplicationName
// when given, else the first argument; a name without '/' is looked for on PATH.
// The program starts with SIGPIPE at its default, whatever the caller does with it.
#pragma once

#include <string>
#include <vector>

#include "win32/WinTypes.h"

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
  HANDLE hProcess;  // the child's process id as a handle; close it with CloseHandle
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x00000001
#define NORMAL_PRIORITY_CLASS 0x00000020
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF

// Starts the program; the caller does not wait for it. FALSE with
// ERROR_FILE_NOT_FOUND when it cannot be started (missing, not executable, an
// empty command line, a missing folder).
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void* lpProcessAttributes,
                    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
// Waits for a process handle of CreateProcessA to end (INFINITE, or milliseconds).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Forgets a process handle (a child that has ended is reaped).
BOOL CloseHandle(HANDLE handle);

namespace win32 {
// The arguments of a command line by the rules above.
std::vector<std::string> SplitCommandLine(const std::string& line);
}  // namespace win32
