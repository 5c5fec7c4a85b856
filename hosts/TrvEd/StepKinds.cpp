/*
 * Lists every kind of step a script may hold, each with a line that parses and, for some, a line
 * that does nothing where no entity is shown. CheckStep reads only rows whose least is 0 or more
 * and keeps the last whose verb matches. So a "save" with no words is bounded by the 0-to-1 row,
 * while the -1 rows leave their words to the shared play words.
 */
#include "StepKinds.h"

namespace trved {

// Built once, on the first call, as a function-local static. For example, "command" takes exactly
// 2 words: "command / FlushData" gives item "/" and line "FlushData".
const std::vector<StepKind>& StepKinds() {
  // The shared words' arguments are the window layer's to check; the studio's
  // own verbs take these numbers of words.
  static const std::vector<StepKind> kKinds = {
      {"workspace", 2, 4, "workspace open $OUT/ws/W.tws", nullptr},
      {"answer", 1, 3, "answer yes", nullptr},
      {"answer", 1, 3, "answer text T", nullptr},
      {"answer", 1, 3, "answer choose 1", nullptr},
      {"answer", 1, 3, "answer pick Shapes.orb", nullptr},
      {"answer", 1, 3, "answer folder $OUT", nullptr},
      {"answer", 1, 3, "answer menu Delete", nullptr},
      {"answer", 1, 3, "answer click 1", nullptr},
      {"answer", 1, 3, "answer type 1010 T", nullptr},
      {"open", -1, -1, "open $OUT/a.tws", nullptr},
      {"open", -1, -1, "open $OUT/a.lip $OUT/b.lip", nullptr},
      {"save", -1, -1, "save $OUT/a.tws", nullptr},
      {"print", -1, -1, "print $OUT/a.pdf", nullptr},
      {"cancel", -1, -1, "cancel", nullptr},
      {"command", 2, 2, "command / FlushData", "command render ToggleWireframe"},
      {"popup", 2, 2, "popup Shapes.orb Delete", nullptr},
      {"entity", 0, 1, "entity Cube", nullptr},
      {"drag", 3, 3, "drag left 120 0", "drag left 0 0"},
      {"press", 1, 1, "press F5", "press F5"},
      {"hold", 2, 2, "hold Up 0.5", "hold F5 1"},
      {"passes", 1, 1, "passes 1", nullptr},
      {"frame", 1, 1, "frame $OUT/f.png", nullptr},
      {"stats", 0, 0, "stats", "stats"},
      {"list", 0, 1, "list", nullptr},
      {"save", 0, 1, "save", nullptr},
      {"quit", 0, 0, "quit", nullptr},
      {"key", -1, -1, "key Ctrl+S", "key F12"},
      {"menu", -1, -1, "menu View/Render Window", nullptr},
      {"click", -1, -1, "click 1", nullptr},
      {"type", -1, -1, "type 1010 T", "type 1099 X"},
      {"select", -1, -1, "select 1174 0", nullptr},
      {"tree", 1, 1, "tree Shapes.orb", nullptr},
      {"dump", 0, 0, "dump", nullptr},
      {"dblclick", 2, 3, "dblclick 1096 0", "dblclick 1096 -1"},
  };
  return kKinds;
}

}  // namespace trved
