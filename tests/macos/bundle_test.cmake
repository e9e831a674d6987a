# cmake -DCHECK=NAME -DBUNDLE_DIR=... -D<tools>... -P bundle_test.cmake: one check of the built macOS bundle, read
# with the LLVM tools since nothing here loads a Mach-O file. The expectations are written out here, not taken from
# the build, so that a change in the build shows.
set(archs arm64 x86_64)
set(executable ${BUNDLE_DIR}/Contents/MacOS/ormo_importer_mac)

function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${error}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# expect(text condition...): reports text unless the condition of if() holds.
function(expect text)
  if(NOT (${ARGN}))
    message(SEND_ERROR "${text}")
  endif()
endfunction()

if(CHECK STREQUAL "slices")
  # One universal file of two slices, each a Mach-O bundle for macOS 11.0 or later, the minimum that Info.plist
  # names.
  run(found ${LIPO} -archs ${executable})
  string(STRIP "${found}" found)
  string(REPLACE " " ";" found "${found}")
  list(SORT found)
  expect("architectures: ${found}" found STREQUAL archs)
  foreach(arch IN LISTS archs)
    run(headers ${OBJDUMP} --macho --arch ${arch} --private-headers ${executable})
    string(REGEX MATCH "MH_MAGIC_64 +[A-Z0-9_]+ +[A-Z0-9_]+ +0x[0-9a-f]+ +([A-Z]+)" header "${headers}")
    expect("${arch}: file type '${CMAKE_MATCH_1}'" CMAKE_MATCH_1 STREQUAL BUNDLE)
    string(REGEX MATCH "cmd LC_BUILD_VERSION\n[^\n]*\n +platform ([a-z]+)\n[^\n]*\n +minos ([0-9.]+)" build
           "${headers}")
    expect("${arch}: platform '${CMAKE_MATCH_1}', minimum '${CMAKE_MATCH_2}'"
           CMAKE_MATCH_1 STREQUAL macos AND CMAKE_MATCH_2 STREQUAL 11.0)
  endforeach()

elseif(CHECK STREQUAL "exports")
  # The host finds the seven entry points; nothing else is visible, the C++ runtime inside included.
  set(entry_points _create_interface _get_group_name _get_info _get_name _get_uuid _has_interface _is_resident)
  foreach(arch IN LISTS archs)
    run(trie ${OBJDUMP} --macho --arch ${arch} --exports-trie ${executable})
    string(REGEX MATCHALL "\n0x[0-9A-Fa-f]+ +[^\n]+" lines "${trie}")
    set(names)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^\n0x[0-9A-Fa-f]+ +" "" name "${line}")
      list(APPEND names "${name}")
    endforeach()
    list(SORT names)
    expect("${arch} exports: ${names}" names STREQUAL entry_points)
  endforeach()

elseif(CHECK STREQUAL "libraries")
  # Only the system's own libraries, which every Mac has.
  foreach(arch IN LISTS archs)
    run(used ${OBJDUMP} --macho --arch ${arch} --dylibs-used ${executable})
    string(REGEX MATCHALL "\n\t[^ \n]+" libraries "${used}")
    expect("${arch} links no library at all" libraries)
    foreach(library IN LISTS libraries)
      string(STRIP "${library}" library)
      expect("${arch} links ${library}" library MATCHES "^/usr/lib/")
    endforeach()
  endforeach()

elseif(CHECK STREQUAL "signature")
  # Apple silicon loads only signed code: the arm64 slice holds an embedded signature where its load command
  # points.
  set(slice ${CMAKE_CURRENT_BINARY_DIR}/signature_test.arm64)
  run(ignored ${LIPO} -thin arm64 -output ${slice} ${executable})
  run(headers ${OBJDUMP} --macho --private-headers ${slice})
  string(REGEX MATCH "cmd LC_CODE_SIGNATURE\n[^\n]*\n +dataoff ([0-9]+)\n +datasize ([0-9]+)" found "${headers}")
  if(NOT found)
    message(FATAL_ERROR "the arm64 slice has no code signature")
  endif()
  file(READ ${slice} magic OFFSET ${CMAKE_MATCH_1} LIMIT 4 HEX)
  file(REMOVE ${slice})
  expect("no embedded signature at the signature's offset: ${magic}" magic STREQUAL fade0cc0)

elseif(CHECK STREQUAL "dump_mode_code")
  # The dump-mode query asks the host's key state with the macOS code 2050 (0x802), never the Windows one.
  foreach(arch IN LISTS archs)
    run(code ${OBJDUMP} --macho --arch ${arch} -d --no-show-raw-insn
        --dis-symname __Z19dump_mode_requestedPN5qzsdk15kavri_interfaceE ${executable})
    expect("${arch}: no dump-mode query found" code MATCHES "dump_mode_requested")
    expect("${arch}: the dump-mode query passes no 2050:\n${code}" code MATCHES "[$#](2050|0x802)[^0-9a-fx]")
    expect("${arch}: the dump-mode query passes 2052:\n${code}" NOT code MATCHES "[$#](2052|0x804)[^0-9a-fx]")
  endforeach()

elseif(CHECK STREQUAL "info_plist")
  # Read by a property-list parser, not by eye.
  run(json ${PYTHON} -c "import json, plistlib, sys\nprint(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))))"
      ${BUNDLE_DIR}/Contents/Info.plist)
  set(expected CFBundleExecutable ormo_importer_mac CFBundlePackageType BNDL CFBundleInfoDictionaryVersion 6.0
               CFBundleShortVersionString 1.0.0.1 CFBundleVersion 1.0.0.1 LSMinimumSystemVersion 11.0)
  while(expected)
    list(POP_FRONT expected key value)
    string(JSON found ERROR_VARIABLE missing GET "${json}" ${key})
    expect("${key}: '${found}' ${missing}, expected '${value}'" found STREQUAL value)
  endwhile()
  foreach(key CFBundleIdentifier CFBundleName)
    string(JSON found ERROR_VARIABLE missing GET "${json}" ${key})
    expect("${key} missing or empty ${missing}" found)
  endforeach()
  string(JSON found ERROR_VARIABLE missing GET "${json}" CFBundleIdentifier)
  expect("CFBundleIdentifier '${found}' is not reverse-DNS" found MATCHES "^[a-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
  string(JSON found ERROR_VARIABLE missing GET "${json}" CFBundleSupportedPlatforms)
  expect("CFBundleSupportedPlatforms: ${found} ${missing}" found STREQUAL "[ \"MacOSX\" ]")

elseif(CHECK STREQUAL "string_tables")
  # The host reads the tables from the bundle's Resources: they are the plug-in's own, byte for byte.
  foreach(table strings_1033.xml strings_1041.xml)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${RESOURCES}/${table}
                            ${BUNDLE_DIR}/Contents/Resources/${table} RESULT_VARIABLE differ)
    expect("Resources/${table} differs from plugin/resources/${table}" differ EQUAL 0)
  endforeach()

else()
  message(FATAL_ERROR "no check '${CHECK}'")
endif()
