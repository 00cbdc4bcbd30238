#include "PairedRealFft.h"

#include <cassert>
#include <cmath>
#include <utility>

PairedRealFft::PairedRealFft (int order)
    : size (1 << order)
    , real (static_cast<size_t> (size))
    , imaginary (static_cast<size_t> (size))
    , twiddleCos (static_cast<size_t> (size))
    , twiddleSin (static_cast<size_t> (size))
{
    assert (order >= 1 && order <= 20);

    // Twiddles worked out in double: each is then within half a float step of the exact value.
    constexpr double pi = 3.14159265358979323846;
    for (int half = 1; half < size; half *= 2)
        for (int j = 0; j < half; ++j)
        {
            const auto angle = -pi * static_cast<double> (j) / static_cast<double> (half);
            twiddleCos[static_cast<size_t> (half - 1 + j)] = static_cast<float> (std::cos (angle));
            twiddleSin[static_cast<size_t> (half - 1 + j)] = static_cast<float> (std::sin (angle));
        }

    for (std::uint32_t i = 0; i < static_cast<std::uint32_t> (size); ++i)
    {
        std::uint32_t reversed = 0;
        for (int b = 0; b < order; ++b)
            reversed |= ((i >> b) & 1u) << (order - 1 - b);
        if (i < reversed)
        {
            swapFirst.push_back (i);
            swapSecond.push_back (reversed);
        }
    }
}

void PairedRealFft::transform() noexcept
{
    float* const re = real.data();
    float* const im = imaginary.data();

    for (size_t s = 0; s < swapFirst.size(); ++s)
    {
        std::swap (re[swapFirst[s]], re[swapSecond[s]]);
        std::swap (im[swapFirst[s]], im[swapSecond[s]]);
    }

    // Radix-2 decimation in time. The first two stages have the twiddles 1 and -i: no products.
    for (int i = 0; i + 1 < size; i += 2)
    {
        const auto ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
        re[i] = ar + br;
        im[i] = ai + bi;
        re[i + 1] = ar - br;
        im[i + 1] = ai - bi;
    }
    if (size >= 4)
        for (int i = 0; i < size; i += 4)
        {
            const auto ar = re[i], ai = im[i], br = re[i + 2], bi = im[i + 2];
            re[i] = ar + br;
            im[i] = ai + bi;
            re[i + 2] = ar - br;
            im[i + 2] = ai - bi;
            // (-i) * (cr + i ci) = ci - i cr
            const auto cr = re[i + 1], ci = im[i + 1], dr = im[i + 3], di = -re[i + 3];
            re[i + 1] = cr + dr;
            im[i + 1] = ci + di;
            re[i + 3] = cr - dr;
            im[i + 3] = ci - di;
        }

    for (int half = 4; half < size; half *= 2)
    {
        const float* const wr = twiddleCos.data() + (half - 1);
        const float* const wi = twiddleSin.data() + (half - 1);
        for (int start = 0; start < size; start += 2 * half)
        {
            float* const __restrict ar = re + start;
            float* const __restrict ai = im + start;
            float* const __restrict br = re + start + half;
            float* const __restrict bi = im + start + half;
            for (int j = 0; j < half; ++j)
            {
                const auto tr = br[j] * wr[j] - bi[j] * wi[j];
                const auto ti = br[j] * wi[j] + bi[j] * wr[j];
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] += tr;
                ai[j] += ti;
            }
        }
    }
}

float PairedRealFft::firstMagnitude (int bin) const noexcept
{
    const auto k = static_cast<size_t> (bin), mirror = static_cast<size_t> ((size - bin) & (size - 1));
    const auto sumReal = real[k] + real[mirror], differenceImaginary = imaginary[k] - imaginary[mirror];
    return 0.5f * std::sqrt (sumReal * sumReal + differenceImaginary * differenceImaginary);
}

float PairedRealFft::secondMagnitude (int bin) const noexcept
{
    const auto k = static_cast<size_t> (bin), mirror = static_cast<size_t> ((size - bin) & (size - 1));
    const auto differenceReal = real[k] - real[mirror], sumImaginary = imaginary[k] + imaginary[mirror];
    return 0.5f * std::sqrt (differenceReal * differenceReal + sumImaginary * sumImaginary);
}
