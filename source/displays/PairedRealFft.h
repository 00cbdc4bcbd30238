#pragma once

#include <cstdint>
#include <vector>

/** The spectra of two real signals of the same length from one complex FFT: the first signal is
    the transform's real part, the second its imaginary part, and the symmetry of a real signal's
    spectrum separates the two afterwards,
        A[k] = (Z[k] + conj Z[N-k]) / 2,   B[k] = (Z[k] - conj Z[N-k]) / 2i.
    The forward transform is unnormalised, Z[k] = sum z[n] e^(-2 pi i k n / N), as the framework's.

    The constructor makes the tables and the work arrays; loading, transforming and reading
    magnitudes allocate nothing, so the editor's timer can analyse while music plays. */
class PairedRealFft
{
public:
    /** A transform of 2^order points, order 1 to 20. */
    explicit PairedRealFft (int order);

    int getSize() const noexcept { return size; }

    /** Where the two signals go before transform(): getSize() samples each. Ask before each
        transform: the work arrays trade places in it. */
    float* firstSignal() noexcept { return real.data(); }
    float* secondSignal() noexcept { return imaginary.data(); }

    void transform() noexcept;

    /** After transform(): |A[bin]| and |B[bin]| for 0 <= bin <= getSize() / 2. */
    float firstMagnitude (int bin) const noexcept;
    float secondMagnitude (int bin) const noexcept;

private:
    int size;
    std::vector<float> real, imaginary;             // the signals in, the transform out
    std::vector<float> loadedReal, loadedImaginary; // the transform while it is worked out
    // The twiddles of each stage one after another, stage of span h from index h - 1: e^(-pi i j / h).
    std::vector<float> twiddleCos, twiddleSin;
    // Where the first two stages read each group of four: the bit-reversal of the group's start.
    std::vector<std::uint32_t> groupSource;
};
