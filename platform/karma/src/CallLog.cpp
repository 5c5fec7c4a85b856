/*
 * Records each call as one text entry such as "Name(1, 2.5)" in a single process-wide list, and
 * only while recording is on. Start clears the list and turns recording on. Stop turns it off but
 * keeps what was recorded. Take hands the entries over and leaves the list empty, and TakeNames
 * also cuts each entry down to the name before its parenthesis.
 */
#include "karma/CallLog.h"

#include <cstdio>

namespace karma {
namespace {
bool g_recording = false;
std::vector<std::string> g_entries;
}  // namespace

void CallLog::Start() {
  g_entries.clear();
  g_recording = true;
}

void CallLog::Stop() { g_recording = false; }

bool CallLog::IsRecording() { return g_recording; }

std::vector<std::string> CallLog::Take() {
  std::vector<std::string> out;
  out.swap(g_entries);
  return out;
}

std::vector<std::string> CallLog::TakeNames() {
  std::vector<std::string> out = Take();
  // Record always appends '(' to each entry, so find never misses here and only the bare call name
  // is left.
  for (std::string& e : out) e.resize(e.find('('));
  return out;
}

void CallLog::Record(const char* name, std::initializer_list<double> args) {
  if (!g_recording) return;
  std::string e = name;
  e += '(';
  char buf[32];
  bool first = true;
  for (double a : args) {
    std::snprintf(buf, sizeof buf, first ? "%g" : ", %g", a);
    e += buf;
    first = false;
  }
  e += ')';
  g_entries.push_back(std::move(e));
}

}  // namespace karma
