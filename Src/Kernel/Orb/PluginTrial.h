// How the loader and the plug-in trial program (TrvPluginTrial, installed beside
// TrvLib; its file says how it serves) speak. What a trial tells the loader on its
// report pipe, stage by stage: "loaded\n" once the plug-in's
// start-up ran whole, then "ended\n" once its end ran and the process ends as
// a program does. A trial that stops early says why instead, once, and ends:
// the loader's refusal, an exception its start-up threw, a fatal error it
// reported, memory that ran out, or the program ended by the plug-in.
#pragma once

// The trial program's file name, in the folder of the library's own file.
#define PLG_TRIAL_PROGRAM "TrvPluginTrial"

// The largest request (the working folder and the environment, each ended by a
// zero byte); a larger environment is not sent, and the trial keeps the one the
// program had when its first trial began.
#define PLG_TRIAL_REQUEST_MOST (128 * 1024)
// The kinds of the server's answers (each two 32-bit numbers: kind, value).
#define PLG_TRIAL_ANSWER_PROCESS 1  // the trial's process id
#define PLG_TRIAL_ANSWER_ENDED 2    // how it ended: its wait status
#define PLG_TRIAL_ANSWER_FAILED 3   // no trial was started: the error number

#define PLG_TRIAL_LOADED "loaded\n"
#define PLG_TRIAL_ENDED "ended\n"
#define PLG_TRIAL_EXITED "exited"    // the plug-in ended the process (after "loaded\n": at its end)
#define PLG_TRIAL_REFUSED "refused:"  // followed by the loader's words
#define PLG_TRIAL_THREW "threw:"      // followed by what was thrown
#define PLG_TRIAL_ERROR "error:"      // followed by the fatal error's text
#define PLG_TRIAL_MEMORY "memory:"    // memory ran out: the real load reports it
