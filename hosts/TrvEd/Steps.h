// The steps a run of the studio plays: one a line of a script (or made from the
// short form of the command line), parsed strictly before anything runs and then
// played one at a time between the editor's passes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "StepKinds.h"
#include "win32/TestDriver.h"

namespace trved {

struct Step {
  std::string where;               // "FILE:LINE", or "command line"
  std::string verb;
  std::vector<std::string> words;  // the arguments, quotes removed, $OUT and $SCRIPT_DIR expanded
};

// What the steps expand: $OUT and $SCRIPT_DIR.
struct StepContext {
  std::string out = ".";
  std::string scriptDir = ".";
  double fixedStep = 0.0;  // seconds a pass lasts with a fixed clock; 0: real time
};

// The shortest fixed step, in seconds: the fixed clock counts microseconds, so a
// shorter step would stop it and every timed step with it.
constexpr double kMinFixedStep = 1e-6;
// The most passes a hold lasts (its seconds over the length of a pass).
constexpr double kMaxHoldPasses = 1e7;
// The passes a hold of `seconds` lasts, at least 1; a pass lasts the fixed step, or
// a 30th of a second with the real clock.
double HoldPasses(double seconds, double fixedStep);

// Splits a line into words: blanks separate, a double-quoted text is one word (a
// backslash takes the next character with it). False with why for an unclosed quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& why);
// The largest script read, in bytes.
constexpr size_t kMaxScriptBytes = 1u << 20;
// Reads and checks every step of the script; false with "FILE:LINE: why" at the
// first line that does not parse, or with why the file was not read: missing or
// unreadable, not a regular file (a FIFO or device), or over kMaxScriptBytes.
bool ParseScript(const std::string& path, const StepContext& context, std::vector<Step>& steps, std::string& error);
// Checks one step against a run whose passes last fixedStep (0: real time); false
// with why when its verb or arguments do not fit.
bool CheckStep(const Step& step, std::string& why, double fixedStep = 0.0);

// A step failed; the run ends with exit code 1.
struct StepFailure {
  std::string why;
};

// Plays the steps, one part at a time: each part may ask for loop passes to run
// before the next (a drag moves the mouse between passes, a frame waits for the
// paint). Call Tick once per idle pass of the loop.
class StepRunner {
 public:
  StepRunner(std::vector<Step> steps, StepContext context)
      : steps_(std::move(steps)), context_(std::move(context)) {}
  // True while steps remain; false once done (Failed() tells how).
  bool Tick();
  bool Failed() const { return failed_; }
  bool Quit() const { return quit_; }
  const std::string& Error() const { return error_; }
  // The step the run was in when it was cut off (an error that ends the studio,
  // such as exhausted memory), as "<where>: <verb>": the one whose part was
  // running, or else the last one begun, while the passes after it run (the paint
  // of what it showed); "" before the first step and once the steps are over.
  std::string Interrupted() const;
  // The step begun last, as "<where>: <verb>" ("" before the first): the one that a
  // box raised between parts (by a log line, by the studio's own loop) follows.
  std::string Begun() const { return current_ ? current_->where + ": " + current_->verb : std::string(); }

 private:
  struct Part {
    std::function<void()> run;
    int passesAfter = 0;
  };
  bool TickSteps();  // Tick's work
  void Expand(const Step& step);
  void Fail(const std::string& why);
  // Queues the answers given since the last acting step, after the step's own.
  void QueueAnswers();
  // Exit's question where the workspace has unsaved changes, which the answers
  // given before take; without such changes the step itself is the person's Yes.
  // True for Yes; throws StepFailure for answers the question left.
  bool ConfirmExit();
  // Whether the studio has exited: a quit or File > Exit (by its menu, a key, the
  // close box) was confirmed.
  bool StudioExited() const;
  // The studio exited: the run is over, and fails for the answers the step that
  // ended it left or for a step after it.
  void Exited();
  // "FILE: the end of the steps" ("command line: ..." for the short form).
  std::string EndOfSteps() const;

  std::vector<Step> steps_;
  StepContext context_;
  size_t next_ = 0;
  std::deque<Part> parts_;
  std::vector<win32::UserAction> answers_;
  std::string answersWhere_;  // the line of the first answer not yet queued
  int wait_ = 0;
  // An acting step's answers still queued: checked once the passes after it ran,
  // where the boxes its effect raises have come (a block read for the first time
  // when the render window paints what the step showed).
  bool checkAnswers_ = false;
  const Step* current_ = nullptr;
  bool running_ = false;  // a part of current_ is running
  bool over_ = false;     // Tick has said no steps remain
  bool failed_ = false;
  bool quit_ = false;            // the studio exited and the run is over
  bool exitConfirmed_ = false;   // a quit step was the person's confirmed Exit
  bool atEnd_ = false;  // the steps are over and their end is being asked about
  std::string error_;
};

}  // namespace trved
