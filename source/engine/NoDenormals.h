#pragma once

#include <xmmintrin.h>

/** Denormal numbers off while it lives, as the processor has them around every block: flush to
    zero (bit 15) and denormals are zero (bit 6) in the SSE control register. The engine's samples
    depend on it, so every caller of the engine outside the processor takes one. */
class NoDenormals
{
public:
    NoDenormals() noexcept { _mm_setcsr (saved | 0x8040u); }
    ~NoDenormals() { _mm_setcsr (saved); }
    NoDenormals (const NoDenormals&) = delete;
    NoDenormals& operator= (const NoDenormals&) = delete;

private:
    const unsigned int saved = _mm_getcsr();
};
