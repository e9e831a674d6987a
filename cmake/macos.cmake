# The macOS cross build (toolchain cmake/zig-macos.cmake): the plug-in's code compiled once per architecture of
# the universal bundle, the Mach-O linker and tools, and the system library stub the bundle links against.

# The oldest macOS the bundle runs on: the first with Apple silicon.
set(ORMO_MACOS_MINIMUM_MAJOR 11)
set(ORMO_MACOS_MINIMUM ${ORMO_MACOS_MINIMUM_MAJOR}.0)
set(ORMO_MACOS_ARCHS x86_64 arm64)
set(ORMO_MACOS_TARGET_x86_64 x86_64-macos.${ORMO_MACOS_MINIMUM})
set(ORMO_MACOS_TARGET_arm64 aarch64-macos.${ORMO_MACOS_MINIMUM})

find_program(ORMO_LD64 ld64.lld-14 REQUIRED)
find_program(ORMO_LIPO llvm-lipo-14 REQUIRED)

# Only Boost's headers come from the Linux system: a folder that holds nothing but them keeps every Linux C header
# out, so that the code sees Zig's macOS headers alone.
find_path(ORMO_BOOST_INCLUDE boost/format.hpp REQUIRED)
set(ORMO_MACOS_BOOST_DIR ${PROJECT_BINARY_DIR}/macos-boost)
file(MAKE_DIRECTORY ${ORMO_MACOS_BOOST_DIR})
file(CREATE_LINK ${ORMO_BOOST_INCLUDE}/boost ${ORMO_MACOS_BOOST_DIR}/boost SYMBOLIC)

# libSystem, as a text stub of the oldest macOS the bundle runs on.
get_filename_component(ORMO_ZIG_DIR ${ORMO_ZIG} DIRECTORY)
set(ORMO_MACOS_LIB_DIR ${PROJECT_BINARY_DIR}/macos-lib)
file(MAKE_DIRECTORY ${ORMO_MACOS_LIB_DIR})
file(CREATE_LINK ${ORMO_ZIG_DIR}/lib/libc/darwin/libSystem.${ORMO_MACOS_MINIMUM_MAJOR}.tbd
     ${ORMO_MACOS_LIB_DIR}/libSystem.tbd SYMBOLIC)

# ormo_add_macos_objects(name source...): one object library name_<arch> per architecture, compiled for that
# architecture's macOS with hidden visibility (the bundle exports its entry points by list).
function(ormo_add_macos_objects name)
  foreach(arch IN LISTS ORMO_MACOS_ARCHS)
    add_library(${name}_${arch} OBJECT ${ARGN})
    # Zig emits debug information unless told not to; the bundle ships without (its link leaves out the C++
    # runtime's as well).
    target_compile_options(${name}_${arch} PRIVATE -target ${ORMO_MACOS_TARGET_${arch}} -g0)
    target_include_directories(${name}_${arch} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/sdk)
    target_include_directories(${name}_${arch} SYSTEM PRIVATE ${ORMO_MACOS_BOOST_DIR})
    target_link_libraries(${name}_${arch} PRIVATE ormo_warnings)
    set_target_properties(${name}_${arch} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endforeach()
endfunction()
