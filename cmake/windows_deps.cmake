# The dependencies of the Windows cross build. Debian's header-only libraries are used from a folder of links
# to their include folders (adding /usr/include itself would pull in glibc's headers); GoogleTest is built from
# Debian's source package.
set(ORMO_HEADER_LINKS ${CMAKE_BINARY_DIR}/linux-headers)
file(MAKE_DIRECTORY ${ORMO_HEADER_LINKS})
foreach(folder boost nlohmann CLI rapidxml)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup.sh windows")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${ORMO_HEADER_LINKS}/${folder} SYMBOLIC)
endforeach()
foreach(target Boost::headers nlohmann_json::nlohmann_json CLI11::CLI11 rapidxml::rapidxml)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${ORMO_HEADER_LINKS}
                                             INTERFACE_INCLUDE_DIRECTORIES ${ORMO_HEADER_LINKS})
endforeach()

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The DLL and kavri-host.exe sit in one folder, as the host finds its plug-ins beside it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
