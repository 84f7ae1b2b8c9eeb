// Floating-point modes for the tests of the block steps: results flushing to zero (and denormal
// operands read as zero), as processBlock runs the audio, or not, as other callers may.
#pragma once

#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

// Sets flush-to-zero and denormals-are-zero on or off, with rounding to nearest, for its scope.
class ScopedFlushMode
{
public:
    explicit ScopedFlushMode (bool flushing) noexcept : saved (_mm_getcsr())
    {
        _mm_setcsr ((saved & ~0xe040u) | (flushing ? 0x8040u : 0u));
    }
    ~ScopedFlushMode() { _mm_setcsr (saved); }

    ScopedFlushMode (const ScopedFlushMode&) = delete;
    ScopedFlushMode& operator= (const ScopedFlushMode&) = delete;

private:
    unsigned saved;
};

inline std::uint32_t floatBits (float v) noexcept
{
    std::uint32_t u;
    std::memcpy (&u, &v, sizeof (u));
    return u;
}
