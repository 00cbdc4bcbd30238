/*
 * Runs one complex FFT of power-of-two length and reads the magnitudes of two real signals out of
 * the result. The constructor works out the twiddles and the read order once; transform() then
 * works from real and imaginary into the loaded arrays and, from size 4 up, swaps the two pairs at
 * the end. The magnitude methods read real and imaginary, so they need a finished transform(). The
 * transform replaces the samples, so both signals must be written again before the next one.
 */
#include "PairedRealFft.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LOWKRAFT_FFT_SSE 1
#else
#define LOWKRAFT_FFT_SSE 0
#endif

// size is declared before the vectors, so it is set by the time their lengths are taken from it.
// groupSource gets at least one entry because size / 4 is 0 for two points.
PairedRealFft::PairedRealFft (int order)
    : size (1 << order)
    , real (static_cast<size_t> (size))
    , imaginary (static_cast<size_t> (size))
    , loadedReal (static_cast<size_t> (size))
    , loadedImaginary (static_cast<size_t> (size))
    , twiddleCos (static_cast<size_t> (size))
    , twiddleSin (static_cast<size_t> (size))
    , groupSource (static_cast<size_t> (std::max (size / 4, 1)))
{
    assert (order >= 1 && order <= 20);

    // Twiddles worked out in double: each is then within half a float step of the exact value.
    constexpr double pi = 3.14159265358979323846;
    // The stage of span half fills entries half - 1 to 2 * half - 2. At size 8, spans 1, 2 and 4
    // take entry 0, entries 1 to 2 and entries 3 to 6.
    for (int half = 1; half < size; half *= 2)
        for (int j = 0; j < half; ++j)
        {
            const auto angle = -pi * static_cast<double> (j) / static_cast<double> (half);
            twiddleCos[static_cast<size_t> (half - 1 + j)] = static_cast<float> (std::cos (angle));
            twiddleSin[static_cast<size_t> (half - 1 + j)] = static_cast<float> (std::sin (angle));
        }

    for (std::uint32_t group = 0; group < groupSource.size(); ++group)
    {
        // From order 2 up, the two low bits of i are zero, so the reversed value stays below size
        // / 4 and transform()'s read at r + 3 * quarter stays inside the input. At order 4, group
        // 1 has i = 4 (0100), reversed to 2 (0010), and reads inputs 2, 10, 6 and 14.
        const auto i = group * 4;
        std::uint32_t reversed = 0;
        for (int b = 0; b < order; ++b)
            reversed |= ((i >> b) & 1u) << (order - 1 - b);
        groupSource[group] = reversed;
    }
}

void PairedRealFft::transform() noexcept
{
    const float* const inRe = real.data();
    const float* const inIm = imaginary.data();

    if (size < 4)
    {
        // Two points: one butterfly, in place.
        const auto ar = real[0], ai = imaginary[0];
        real[0] = ar + real[1];
        imaginary[0] = ai + imaginary[1];
        real[1] = ar - real[1];
        imaginary[1] = ai - imaginary[1];
        // The result already sits in real and imaginary, so this path must not reach the swap
        // below.
        return;
    }

    // Radix-2 decimation in time, the input read in bit-reversed order. The first two stages, whose
    // twiddles are 1 and -i, run together on groups of four: the group starting at output i reads
    // the inputs r, r + N/2, r + N/4 and r + 3N/4, with r the bit-reversal of i.
    float* const re = loadedReal.data();
    float* const im = loadedImaginary.data();
    const auto quarter = static_cast<std::uint32_t> (size / 4);
    // Reads and writes use separate arrays: the bit-reversed reads jump across the whole input,
    // and writing in place would overwrite samples that later groups still need.
    for (size_t group = 0; group < groupSource.size(); ++group)
    {
        const auto r = groupSource[group];
        const auto x0r = inRe[r], x0i = inIm[r];
        const auto x1r = inRe[r + 2 * quarter], x1i = inIm[r + 2 * quarter];
        const auto x2r = inRe[r + quarter], x2i = inIm[r + quarter];
        const auto x3r = inRe[r + 3 * quarter], x3i = inIm[r + 3 * quarter];
        // Stage one: (x0, x1) and (x2, x3).
        const auto s0r = x0r + x1r, s0i = x0i + x1i, d0r = x0r - x1r, d0i = x0i - x1i;
        const auto s1r = x2r + x3r, s1i = x2i + x3i, d1r = x2r - x3r, d1i = x2i - x3i;
        // Stage two: (-i) * (d1r + i d1i) = d1i - i d1r.
        const auto o = group * 4;
        re[o] = s0r + s1r;
        im[o] = s0i + s1i;
        re[o + 2] = s0r - s1r;
        im[o + 2] = s0i - s1i;
        re[o + 1] = d0r + d1i;
        im[o + 1] = d0i - d1r;
        re[o + 3] = d0r - d1i;
        im[o + 3] = d0i + d1r;
    }

    // Spans 1 and 2 are done, so the remaining stages start at 4 and work in place. At size 4 the
    // loop does not run.
    for (int half = 4; half < size; half *= 2)
    {
        const float* const wr = twiddleCos.data() + (half - 1);
        const float* const wi = twiddleSin.data() + (half - 1);
        for (int start = 0; start < size; start += 2 * half)
        {
            float* const ar = re + start;
            float* const ai = im + start;
            float* const br = re + start + half;
            float* const bi = im + start + half;
#if LOWKRAFT_FFT_SSE
            // half is a multiple of four, so no remainder is left. The twiddle loads must be
            // unaligned, as a stage's table starts at an odd index, 3 for span 4.
            for (int j = 0; j < half; j += 4)
            {
                const auto cr = _mm_loadu_ps (wr + j), ci = _mm_loadu_ps (wi + j);
                const auto xr = _mm_loadu_ps (br + j), xi = _mm_loadu_ps (bi + j);
                const auto tr = _mm_sub_ps (_mm_mul_ps (xr, cr), _mm_mul_ps (xi, ci));
                const auto ti = _mm_add_ps (_mm_mul_ps (xr, ci), _mm_mul_ps (xi, cr));
                const auto yr = _mm_loadu_ps (ar + j), yi = _mm_loadu_ps (ai + j);
                _mm_storeu_ps (br + j, _mm_sub_ps (yr, tr));
                _mm_storeu_ps (bi + j, _mm_sub_ps (yi, ti));
                _mm_storeu_ps (ar + j, _mm_add_ps (yr, tr));
                _mm_storeu_ps (ai + j, _mm_add_ps (yi, ti));
            }
#else
            for (int j = 0; j < half; ++j)
            {
                const auto tr = br[j] * wr[j] - bi[j] * wi[j];
                const auto ti = br[j] * wi[j] + bi[j] * wr[j];
                // The b half is written first because both results need the old ar[j] and ai[j].
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] += tr;
                ai[j] += ti;
            }
#endif
        }
    }

    // The transform goes back where the magnitudes read it.
    real.swap (loadedReal);
    imaginary.swap (loadedImaginary);
}

float PairedRealFft::firstMagnitude (int bin) const noexcept
{
    // The mask turns size - 0 into 0, making bin 0 its own mirror; at size 8, bin 3 pairs with bin
    // 5.
    const auto k = static_cast<size_t> (bin), mirror = static_cast<size_t> ((size - bin) & (size - 1));
    const auto sumReal = real[k] + real[mirror], differenceImaginary = imaginary[k] - imaginary[mirror];
    return 0.5f * std::sqrt (sumReal * sumReal + differenceImaginary * differenceImaginary);
}

float PairedRealFft::secondMagnitude (int bin) const noexcept
{
    const auto k = static_cast<size_t> (bin), mirror = static_cast<size_t> ((size - bin) & (size - 1));
    // Dividing by 2i halves the length and only turns the phase, so the i drops out. With a lone 1
    // at the start of the first signal and zeros elsewhere, Z is 1 in each bin: this gives 0 and
    // firstMagnitude gives 1.
    const auto differenceReal = real[k] - real[mirror], sumImaginary = imaginary[k] + imaginary[mirror];
    return 0.5f * std::sqrt (differenceReal * differenceReal + sumImaginary * sumImaginary);
}
