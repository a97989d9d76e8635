// Hooks that do nothing for every coverage call GCC's -fsanitize-coverage=trace-pc,trace-cmp makes,
// linked into every program of the fuzz build (scripts/fuzz puts this file's object in the link
// flags), so the program, its render child and the replay drivers link there too. They are weak: in a
// fuzzer, CoverageShim.cpp and libFuzzer's own handlers take their place. libFuzzer has none for
// comparisons of floating-point numbers, which GCC traces as well.

#include <cstdint>

#define FOLVANE_WEAK extern "C" __attribute__((weak))

FOLVANE_WEAK void __sanitizer_cov_trace_pc() {}
FOLVANE_WEAK void __sanitizer_cov_trace_cmp1(std::uint8_t, std::uint8_t) {}
FOLVANE_WEAK void __sanitizer_cov_trace_cmp2(std::uint16_t, std::uint16_t) {}
FOLVANE_WEAK void __sanitizer_cov_trace_cmp4(std::uint32_t, std::uint32_t) {}
FOLVANE_WEAK void __sanitizer_cov_trace_cmp8(std::uint64_t, std::uint64_t) {}
FOLVANE_WEAK void __sanitizer_cov_trace_const_cmp1(std::uint8_t, std::uint8_t) {}
FOLVANE_WEAK void __sanitizer_cov_trace_const_cmp2(std::uint16_t, std::uint16_t) {}
FOLVANE_WEAK void __sanitizer_cov_trace_const_cmp4(std::uint32_t, std::uint32_t) {}
FOLVANE_WEAK void __sanitizer_cov_trace_const_cmp8(std::uint64_t, std::uint64_t) {}
FOLVANE_WEAK void __sanitizer_cov_trace_cmpf(float, float) {}
FOLVANE_WEAK void __sanitizer_cov_trace_cmpd(double, double) {}
FOLVANE_WEAK void __sanitizer_cov_trace_switch(std::uint64_t, std::uint64_t *) {}
