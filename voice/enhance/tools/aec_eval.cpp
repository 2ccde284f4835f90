// Prints the echo-cancellation quality table of the standard scenarios;
// "--trace" adds the ERLE, misalignment and step-ratio traces (every 0.5 s).
#include <cstdio>
#include <cstring>

#include "AecEval.h"

int main(int argc, char** argv) {
  const bool trace = argc > 1 && std::strcmp(argv[1], "--trace") == 0;
  std::vector<aeceval::Result> results;
  for (const aeceval::Scenario& s : aeceval::StandardScenarios()) {
    results.push_back(aeceval::Run(s, trace));
    if (!results.back().ok) {
      std::fprintf(stderr, "set-up failed: %s\n", s.name.c_str());
      return 1;
    }
    if (trace) {
      const aeceval::Result& r = results.back();
      std::printf("%s\n  t(s)  ERLE(dB)  step  misalign(dB)\n", r.name.c_str());
      for (size_t i = 0; i < r.erleTrace.size(); ++i)
        std::printf("  %5.1f %7.1f  %.4f  %7.1f\n", 0.496 * (i + 1), r.erleTrace[i], r.stepTrace[i],
                    i < r.misTrace.size() ? r.misTrace[i] : 0.0f);
    }
  }
  std::fputs(aeceval::Table(results).c_str(), stdout);
  return 0;
}
