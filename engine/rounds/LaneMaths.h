#pragma once

#include "engine/StageArithmetic.h"
#include "engine/TwoStepSchedule.h"

namespace glowstage
{

// Only the per-build files in this folder include these headers, once each: the unnamed
// namespace keeps every build's copy of the rounds inside its own object.
namespace
{
    // Plate solves in the lanes of vectors. Every lane does what solvePlateVoltage does,
    // operation for operation: element-wise IEEE arithmetic, conversions and square roots give
    // the same bits as their scalar forms, and the exponentials and logarithms come from
    // VectorMath, which gives glibc's bits.
    typedef LaneFloats Floats;

    enum class Function
    {
        exp,
        log
    };

    /** The library's exp or log of every lane of n vectors (RoundsInstructionSet.h: how each build
        evaluates them). */
    template <Function function, int n, class V>
    inline void libraryLanes (const V (&x)[n], V (&y)[n]) noexcept;

    /** exp (ln|r| / 3) with r's sign, 0 for 0, in every lane: the logarithm of a zero is never
        taken (its lane computes ln 1 and is discarded). between() runs while the logarithms are
        under way: work placed there waits on nothing and fills the time. */
    template <int n, class V, class Between>
    inline void signedCubeRoots (const V (&r)[n], V (&root)[n], Between&& between) noexcept
    {
        V magnitudes[n], logs[n];
        for (int i = 0; i < n; ++i)
            magnitudes[i] = StageArithmetic::select (r[i] == V {}, V {} + 1.0f, StageArithmetic::magnitude (r[i]));
        libraryLanes<Function::log> (magnitudes, logs);
        between();
        V thirds[n], powers[n];
        for (int i = 0; i < n; ++i)
            thirds[i] = logs[i] * TriodeLaw::cubeRootExponent;
        libraryLanes<Function::exp> (thirds, powers);
        for (int i = 0; i < n; ++i)
            root[i] = StageArithmetic::select (r[i] == V {}, V {}, StageArithmetic::select (r[i] < V {}, -powers[i], powers[i]));
    }

    /** solvePlateVoltage in every lane of groups vectors, with e = K(b) already known; the
        cube roots of all of them in one go, with between() among them (see signedCubeRoots).
        Always inlined: left to itself the AVX2 build calls it, and the call costs the rounds 4
        to 6 % (its arguments go through memory, and nothing is scheduled across it). */
    template <int groups, class V, class Between = void (*)() noexcept>
    [[gnu::always_inline]] inline void solveGroups (
        const V (&a)[groups], const V (&b)[groups], const V (&c)[groups], const V (&d)[groups],
        const V (&e)[groups], V (&x)[groups], Between&& between = []() noexcept {}) noexcept
    {
        using Parts = decltype (StageArithmetic::plateSolveArguments (a[0], b[0], c[0], d[0], e[0]));
        Parts parts[groups];
        V r[2 * groups]; // per group: its r1, then its r2
        for (int k = 0; k < groups; ++k)
        {
            parts[k] = StageArithmetic::plateSolveArguments (a[k], b[k], c[k], d[k], e[k]);
            r[2 * k] = parts[k].r1;
            r[2 * k + 1] = parts[k].r2;
        }

        V roots[2 * groups];
        signedCubeRoots (r, roots, between);

        for (int k = 0; k < groups; ++k)
            x[k] = StageArithmetic::plateSolveResult (parts[k], roots[2 * k], roots[2 * k + 1]);
    }

    /** K(v) in every lane of groups vectors, the exponentials in one go. */
    template <int groups, class V>
    inline void currentCoefficientGroups (const V (&v)[groups], V (&k)[groups]) noexcept
    {
        V products[groups], exponentials[groups];
        for (int g = 0; g < groups; ++g)
            products[g] = TriodeLaw::exponentFactor * v[g];
        libraryLanes<Function::exp> (products, exponentials);
        for (int g = 0; g < groups; ++g)
            k[g] = StageArithmetic::currentCoefficient (exponentials[g]);
    }

} // namespace

} // namespace glowstage
