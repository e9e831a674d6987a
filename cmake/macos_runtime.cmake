# cmake -DZIG=... -DTARGET=TRIPLE -DOUT=DIR -P macos_runtime.cmake: copies the static C++ runtime that Zig builds
# for TARGET (libc++, libc++abi, compiler-rt) into DIR. Zig builds it into its own cache on first use (about a
# minute per target) and names the archives only on its link line, so a trivial library is linked verbosely and
# the archives are taken from that line.
set(work ${OUT}/probe)
file(MAKE_DIRECTORY ${work})
file(WRITE ${work}/probe.cpp "int probe() { return 0; }\n")
execute_process(COMMAND ${ZIG} c++ -target ${TARGET} -shared -v -o ${work}/probe.dylib ${work}/probe.cpp
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zig c++ -target ${TARGET} failed:\n${out}")
endif()
foreach(lib libc++ libc++abi libcompiler_rt)
  string(REPLACE "+" "\\+" pattern ${lib})
  string(REGEX MATCH "[^ \n]*/${pattern}\\.a" archive "${out}")
  if(NOT archive)
    message(FATAL_ERROR "zig named no ${lib}.a for ${TARGET}:\n${out}")
  endif()
  file(COPY_FILE ${archive} ${OUT}/${lib}.a ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE ${work})
