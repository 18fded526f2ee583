#pragma once

// Inline functions that are built into objects for different instruction sets (TwoStepRounds)
// open this namespace inside glowstage: they get a name per set, so that the linker never hands
// one build another's copy.
#if defined(__AVX2__)
 #define GLOWSTAGE_INSTRUCTION_SET avx2Build
#else
 #define GLOWSTAGE_INSTRUCTION_SET baselineBuild
#endif
