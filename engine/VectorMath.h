#pragma once

namespace glowstage
{

/** Single-precision exp and log of many values at once, bit for bit what the GNU C library's
    expf and logf give, on every platform: the circuit's numbers are defined by those calls, and a
    render must give the same bits on Linux and Windows. No other C library is asked for them;
    the engine's own kernels repeat glibc's algorithm (a table-driven evaluation in double
    precision), its special cases included: overflow, the subnormal results of exp, its underflow
    to zero, log of zero, of negative and of subnormal values, inf and NaN.

    glibc builds that algorithm twice for x86-64, with fused multiply-adds where the processor
    has AVX2 and FMA and with plain SSE2 arithmetic otherwise; the two differ on two inputs of
    exp. With glibc the build is the one its expf runs, found at start-up by evaluating it where
    the two builds differ; without it (or when configured with GLOWSTAGE_MATH_BY_PROCESSOR), the
    one glibc would run on this processor. Processors other than x86-64 have no kernels of their
    own yet and use the C library. */
class VectorMath final
{
public:
    enum class ExpLogBuild
    {
        library, // one call into the C library per value: a reference for tests and benchmarks,
                 // and the choice only on processors without a build of ours
        sse2,    // the library's algorithm, two doubles per vector, no fused operations
        avx2Fma  // the library's algorithm, four doubles per vector, fused where the library fuses
    };

    /** y[i] = expf (x[i]) or logf (x[i]) for i < count; x and y may be the same array. */
    using Function = void (*) (const float* x, float* y, int count) noexcept;

    /** expf (x) or logf (x) of one value. */
    using OneValue = float (*) (float x) noexcept;

    struct Kernels
    {
        ExpLogBuild build;
        Function exp;
        Function log;
        OneValue expOne;
        OneValue logOne;
    };

    /** The kernels chosen at start-up. Inline: the rounds ask for them at every evaluation,
        and a call there makes the compiler save and restore every live vector around it. */
    static const Kernels& active() noexcept { return chosen; }

    /** expf (x) and logf (x) of one value, by the chosen kernels. */
    static float exp (float x) noexcept { return chosen.expOne (x); }
    static float log (float x) noexcept { return chosen.logOne (x); }

    /** The kernels of one build, for tests and benchmarks; a build this processor cannot run
        comes back as the library's. */
    static Kernels kernelsOf (ExpLogBuild build) noexcept;

    /** True when this processor can run the build. */
    static bool canRun (ExpLogBuild build) noexcept;

    /** The build the library's expf turns out to be on this machine, by evaluating it on the two
        inputs where its builds differ and on a spread of ordinary inputs; library when no build of
        ours matches it. */
    static ExpLogBuild probe() noexcept;

    /** The build glibc runs on this processor (AVX2+FMA where it has both, else SSE2): the choice
        where the probe does not decide. */
    static ExpLogBuild processorBuild() noexcept;

    /** True where the start-up choice is the probe's (with glibc), false where it is the
        processor's. */
    static bool probesTheLibrary() noexcept;

    static const char* nameOf (ExpLogBuild build) noexcept;

    /** The two inputs on which the fused and the plain builds of the library's expf differ. */
    static const float probeInputs[2];

private:
    // Constant-initialised to the library, so that nothing can see an empty choice; the probe
    // replaces it while the program (or the plug-in) loads.
    static Kernels chosen;
    static const bool probed;
};

} // namespace glowstage
