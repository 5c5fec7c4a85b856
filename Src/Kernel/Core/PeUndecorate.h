// How the library and its undecorator, the program TrvUndecorate (installed beside
// TrvLib; its file says how it serves), speak.
#pragma once

// The undecorator's file name, in the folder of the library's own file.
#define PE_UNDECORATE_PROGRAM "TrvUndecorate"
// Longest decorated name sent: no compiler makes a longer one (it hashes the name
// instead), and the demangler's recursion grows with the name's length.
#define PE_DECORATED_MOST 4096
// Longest undecorated form given back: a longer one is kept decorated, never cut.
#define PE_UNDECORATED_MOST 1023
