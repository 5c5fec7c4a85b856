// A program, not a library, under a plug-in's name. It reads the C library's
// data, which a program copies into its own (a library never does).
#include <unistd.h>

int main() { return environ == nullptr; }
