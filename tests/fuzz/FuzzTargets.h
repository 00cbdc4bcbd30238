#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** Fuzz targets: one function for each input that comes from outside (state blocks, preset files,
    preset names, the render tool's arguments, audio and settings). Each checks its own invariants
    and aborts when one is broken, so that the fuzzer (or the corpus replay) reports it. */
namespace FuzzTargets
{
using Function = int (*) (const std::uint8_t* data, std::size_t size);

struct Entry
{
    const char* name;
    Function function;
};

std::vector<Entry>& all();
Function find (const char* name);

/** Adds a target to the list at start-up. */
struct Registration
{
    Registration (const char* name, Function function) { all().push_back ({ name, function }); }
};

/** Aborts with a message when an invariant does not hold. */
void check (bool condition, const char* what);
} // namespace FuzzTargets
