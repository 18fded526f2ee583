#pragma once

// Inline functions that are built into objects for different instruction sets (the rounds, rounds/)
// sit in this namespace inside glowstage: they get a name per set, so that the linker never
// hands one build another's copy. (Macros, so that the formatter does not indent the contents.)
#if defined(__AVX512F__)
 #define GLOWSTAGE_INSTRUCTION_SET avx512Build
#elif defined(__AVX2__)
 #define GLOWSTAGE_INSTRUCTION_SET avx2Build
#else
 #define GLOWSTAGE_INSTRUCTION_SET baselineBuild
#endif
#define GLOWSTAGE_BEGIN_INSTRUCTION_SET     \
 inline namespace GLOWSTAGE_INSTRUCTION_SET \
 {
#define GLOWSTAGE_END_INSTRUCTION_SET }
