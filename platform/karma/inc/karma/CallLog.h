// A log of the layer's calls, for tests that check what code above calls and in
// which order. Off until started.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace karma {

class CallLog {
 public:
  // Starts recording (empties the log).
  static void Start();
  // Stops recording; the log keeps its entries.
  static void Stop();
  static bool IsRecording();
  // Entries "Name(a, b, c)" with the numeric arguments (handles are left out),
  // numbers as %g. Taking empties the log.
  static std::vector<std::string> Take();
  // The names only, in order; also empties the log.
  static std::vector<std::string> TakeNames();
  // Called by the layer's functions.
  static void Record(const char* name, std::initializer_list<double> args = {});
};

}  // namespace karma
