// A program, not a library, under a plug-in's name.
int main() { return 0; }
