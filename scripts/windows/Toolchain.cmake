# Windows x86-64 from Linux with Debian's MinGW-w64 (the POSIX-threads compilers):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=scripts/windows/Toolchain.cmake \
#         -DGLOWSTAGE_WINDOWS_DEPS=build-windows/deps
# GLOWSTAGE_WINDOWS_DEPS is the prefix scripts/windows/build-deps.sh fills with the static
# libraries Debian's JUCE leaves out.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)
set (GLOWSTAGE_MINGW x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${GLOWSTAGE_MINGW}-gcc-posix)
set (CMAKE_CXX_COMPILER ${GLOWSTAGE_MINGW}-g++-posix)
set (CMAKE_RC_COMPILER ${GLOWSTAGE_MINGW}-windres)

set (GLOWSTAGE_WINDOWS_DEPS "" CACHE PATH "Prefix of the static Windows libraries")
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLOWSTAGE_WINDOWS_DEPS)
if (GLOWSTAGE_WINDOWS_DEPS)
    get_filename_component (GLOWSTAGE_WINDOWS_DEPS "${GLOWSTAGE_WINDOWS_DEPS}" ABSOLUTE)
endif()

set (CMAKE_FIND_ROOT_PATH /usr/${GLOWSTAGE_MINGW} ${GLOWSTAGE_WINDOWS_DEPS})
set (CMAKE_PREFIX_PATH ${GLOWSTAGE_WINDOWS_DEPS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package sits in the Linux library folder, and its juceaide is a Linux program.
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
file (GLOB GLOWSTAGE_JUCE_DIRS /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
if (GLOWSTAGE_JUCE_DIRS AND NOT JUCE_DIR)
    list (GET GLOWSTAGE_JUCE_DIRS 0 JUCE_DIR)
    set (JUCE_DIR "${JUCE_DIR}" CACHE PATH "JUCE's CMake package")
endif()

# pkg-config sees only the Windows prefix, never the Linux libraries.
set (ENV{PKG_CONFIG_LIBDIR} "${GLOWSTAGE_WINDOWS_DEPS}/lib/pkgconfig:/usr/${GLOWSTAGE_MINGW}/lib/pkgconfig")
set (ENV{PKG_CONFIG_PATH} "")

# Static C and C++ runtimes and threads: no MinGW DLL has to travel with the plug-in.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Build steps and tests that run our own programs run them under Wine.
set (CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
