// Coverage for libFuzzer from GCC. GCC instruments with -fsanitize-coverage=trace-pc (a call at every
// basic block) but not with the counters libFuzzer reads, and the libFuzzer of this system no longer
// takes trace-pc calls itself (scripts/fuzz weakens its own handler). So each call counts an edge,
// hashed from this block and the one before it as AFL does, in a table of 8-bit counters that
// libFuzzer reads as it reads clang's; the "program counters" it is given are the slots' numbers.
// Comparisons (trace-cmp) go to libFuzzer's own handlers unchanged.

#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t *start, std::uint8_t *stop);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t *start, const std::uintptr_t *stop);

namespace {

constexpr int kSlotBits = 18;
constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;

alignas(64) std::uint8_t counters[kSlots];
struct PcEntry {
    std::uintptr_t pc;
    std::uintptr_t flags;
};
PcEntry pcs[kSlots];
thread_local std::uintptr_t previous = 0;

__attribute__((constructor, no_sanitize_coverage)) void Register()
{
    for (std::size_t i = 0; i < kSlots; ++i)
        pcs[i].pc = i + 1;
    __sanitizer_cov_8bit_counters_init(counters, counters + kSlots);
    __sanitizer_cov_pcs_init(&pcs[0].pc, &pcs[0].pc + 2 * kSlots);
}

}  // namespace

extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc()
{
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const std::uintptr_t here = (pc * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits);
    ++counters[here ^ previous];
    previous = here >> 1;
}
