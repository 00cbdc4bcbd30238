#pragma once

#include <cmath>
#include <cstdint>

/** Deterministic noise for the artwork generator: integer hashing only, so the same pixels come
    out on every run and every machine with the same maths library. */
namespace ProceduralNoise
{
/** A well-mixed 32-bit hash of a lattice point and a seed (a variant of the "lowbias32" mixer). */
inline std::uint32_t hash (int x, int y, std::uint32_t seed) noexcept
{
    auto h = static_cast<std::uint32_t> (x) * 0x8da6b343u ^ static_cast<std::uint32_t> (y) * 0xd8163841u ^
             seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

/** Uniform value in 0..1 for a lattice point. */
inline float hash01 (int x, int y, std::uint32_t seed) noexcept
{
    constexpr float inverseOf2To24 = 1.0f / 16777216.0f;
    return static_cast<float> (hash (x, y, seed) >> 8) * inverseOf2To24;
}

inline float smoothstep (float t) noexcept
{
    return t * t * (3.0f - 2.0f * t);
}

/** Smoothly interpolated lattice noise in 0..1 at a point given in lattice units. */
inline float valueNoise (float x, float y, std::uint32_t seed) noexcept
{
    const auto x0 = static_cast<int> (std::floor (x));
    const auto y0 = static_cast<int> (std::floor (y));
    const auto fx = smoothstep (x - static_cast<float> (x0));
    const auto fy = smoothstep (y - static_cast<float> (y0));
    const auto top = hash01 (x0, y0, seed) + (hash01 (x0 + 1, y0, seed) - hash01 (x0, y0, seed)) * fx;
    const auto bottom = hash01 (x0, y0 + 1, seed) + (hash01 (x0 + 1, y0 + 1, seed) - hash01 (x0, y0 + 1, seed)) * fx;
    return top + (bottom - top) * fy;
}

/** Fractal sum of octaves, each twice the frequency and half the weight of the last; 0..1. */
inline float fractalNoise (float x, float y, int octaves, std::uint32_t seed) noexcept
{
    float sum = 0.0f, weight = 1.0f, totalWeight = 0.0f;
    for (int octave = 0; octave < octaves; ++octave)
    {
        sum += weight * valueNoise (x, y, seed + static_cast<std::uint32_t> (octave));
        totalWeight += weight;
        weight *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
    }
    return sum / totalWeight;
}

inline float clamp01 (float v) noexcept
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

inline std::uint8_t toByte (float unit) noexcept
{
    return static_cast<std::uint8_t> (std::lround (clamp01 (unit) * 255.0f));
}
} // namespace ProceduralNoise
