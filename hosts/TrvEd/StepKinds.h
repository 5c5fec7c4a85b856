// The kinds of step a run of the studio plays, each with a line of it: the table
// the step check reads the studio's own verbs from, and the one list of every step.
#pragma once

#include <vector>

namespace trved {

// One kind of step: a verb, and for a verb of several kinds (answer, save, open) the
// words that tell them apart. The table of them is every step a script may hold.
struct StepKind {
  const char* verb;
  int least, most;  // the arguments the studio's own verbs take; -1: the shared words (win32/PlayWords.h) check them
  const char* example;  // a line of this kind that parses
  // A line of this kind that the window it reaches takes no action for in a
  // workspace where no entity is shown, which the run fails naming why; null for a
  // kind that acts there, that answers a box (an answer no box took is named), or
  // whose window says nothing of what it did.
  const char* idle;
};
// Every kind of step, in the order the README lists them.
const std::vector<StepKind>& StepKinds();

}  // namespace trved
