#pragma once

namespace glowstage
{

/** Single-precision exp and log of many values at once, bit for bit what the C library's expf
    and logf give on this machine. The circuit's numbers are defined by those library calls, so a
    faster version may only repeat the library's own algorithm: on x86-64 with the GNU C library
    that is a table-driven evaluation in double precision, built there twice (with fused
    multiply-adds where the processor has them, and with plain SSE2 arithmetic). Which of the
    two the library runs is found at start-up by evaluating it where the two builds differ; where
    that is inconclusive, or on any other platform, every value goes through the library itself. */
class VectorMath final
{
public:
    enum class Build
    {
        library, // one call into the C library per value
        sse2,    // the library's algorithm, two doubles per vector, no fused operations
        avx2Fma  // the library's algorithm, four doubles per vector, fused where the library fuses
    };

    /** y[i] = expf (x[i]) or logf (x[i]) for i < count; x and y may be the same array. */
    using Function = void (*) (const float* x, float* y, int count) noexcept;

    struct Kernels
    {
        Build build;
        Function exp;
        Function log;
    };

    /** The kernels chosen at start-up. Inline: the rounds ask for them at every evaluation,
        and a call there makes the compiler save and restore every live vector around it. */
    static const Kernels& active() noexcept { return chosen; }

    /** The kernels of one build, for tests and benchmarks; a build this processor cannot run
        comes back as the library's. */
    static Kernels kernelsOf (Build build) noexcept;

    /** True when this processor can run the build. */
    static bool canRun (Build build) noexcept;

    /** The build the library's expf turns out to be on this machine, by evaluating it on the two
        inputs where its builds differ and on a spread of ordinary inputs; library when no build of
        ours matches it. */
    static Build probe() noexcept;

    static const char* nameOf (Build build) noexcept;

    /** The two inputs on which the fused and the plain builds of the library's expf differ. */
    static const float probeInputs[2];

private:
    // Constant-initialised to the library, so that nothing can see an empty choice; the probe
    // replaces it while the program (or the plug-in) loads.
    static Kernels chosen;
    static const bool probed;
};

} // namespace glowstage
