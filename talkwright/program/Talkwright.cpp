// The Talkwright program: the application object and the framework's main,
// which also takes "--play FILE" to run a user script headless.
#include "app.h"
#include "programexit/ProgramExit.h"

CTalkwrightApp theApp;

int main(int argc, char** argv) { return programexit::Main("Talkwright", AfxWinMain, argc, argv); }
