// Compiling agent texts: a generated agent of about 5,000 lines (channels, inputs,
// 300 actions with nested set, random, if and str, transitions and a test block),
// compiled whole, beside the parse of the same text alone. The compile includes the
// parse; what it adds is the checking and code generation.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "Ent/OrbAgentScript.h"
#include "PlumeParser.h"

using namespace TRV;

namespace {

// A parse tree is freed whole at the end of each parse; with the C heap's default
// trimming, the parse alone would give those pages back to the system and fault
// them in again on every iteration, while the compile (whose tables stay) would
// not. Both run with a heap that keeps its pages, so they compare like for like.
const bool kHeapKeepsPages = mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024) != 0;

struct SAgentText {
  std::string text;
  int lines = 0;
};

const SAgentText& AgentText() {
  static const SAgentText agent = [] {
    SAgentText out;
    auto line = [&](const std::string& text) {
      out.text += text;
      out.text += '\n';
      ++out.lines;
    };
    line("channels {");
    for (int c = 0; c < 8; ++c) line("  channel" + std::to_string(c) + ";");
    line("}");
    line("inputs {");
    for (int i = 0; i < 10; ++i)
      line("  " + std::string(i % 3 == 0 ? "." : "") + "input" + std::to_string(i) +
           " = idle, walk \"Walking\", run \"Running\", jump;");
    line("}");
    for (int a = 0; a < 300; ++a) {
      const std::string n = std::to_string(a);
      const std::string input = "input" + std::to_string(a % 10);
      const std::string channel = "channel" + std::to_string(a % 8);
      line("action act" + n);
      line("  set (" + std::to_string(a % 3) + ") " + channel + " {");
      line("    if (" + input + " = walk or " + input + " = run and input1 != jump) {");
      line("      script str(\"walk_\", " + input + ", \"_loop\");");
      line("      blend 0.25; rate 1.5; looping 1;");
      line("    } else {");
      line("      random {");
      line("        chance 3 { script \"idle_a\"; keepchance 2 4; }");
      line("        chance 1 { script \"idle_b\"; notify 0.5 \"step\"; }");
      line("      }");
      line("    }");
      line("    if (has(str(\"fidget_\", " + input + "))) keepset 1 3;");
      if (a > 0) line("    timer 2 act" + std::to_string(a - 1) + ";");
      if ((a % 10) % 3 == 0) line("    localbind " + input + " = idle;");  // the local inputs
      line("  }");
    }
    for (int i = 0; i < 10; ++i) {
      line("transition input" + std::to_string(i) + " {");
      line("  from idle to walk = act" + std::to_string(i) + ";");
      line("  to jump = act" + std::to_string(i + 10) + ";");
      line("  from run = None;");
      line("}");
    }
    line("test {");
    for (int k = 0; k < 20; ++k) {
      line("  onpress \"key" + std::to_string(k) + "\" { bind input1 = walk; call act" + std::to_string(k) + "; }");
      line("  onrelease \"key" + std::to_string(k) + "\" bind input1 = idle;");
    }
    line("}");
    return out;
  }();
  return agent;
}

void BM_ParseOnly(benchmark::State& state) {
  const SAgentText& agent = AgentText();
  for (auto _ : state) {
    PLUME::IPrsNode* root = COrbAgentScript::StaticParse(agent.text.c_str(), nullptr, nullptr, nullptr);
    if (!root) {
      state.SkipWithError("the generated agent does not parse");
      break;
    }
    root->Release();
  }
  state.counters["lines/s"] = benchmark::Counter(double(agent.lines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Compile(benchmark::State& state) {
  const SAgentText& agent = AgentText();
  COrbAgentScript script;
  for (auto _ : state) {
    if (!script.Compile(agent.text.c_str(), "bench")) {
      state.SkipWithError("the generated agent does not compile");
      break;
    }
  }
  state.counters["lines/s"] = benchmark::Counter(double(agent.lines), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);
