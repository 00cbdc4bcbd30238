// The libFuzzer entry point of one target, chosen when the target binary is built.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto function = FuzzTargets::find (LOWKRAFT_FUZZ_TARGET);
    FuzzTargets::check (function != nullptr, "unknown fuzz target");
    return function (data, size);
}
