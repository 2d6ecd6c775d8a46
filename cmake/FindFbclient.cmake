# Imported targets for Firebird's client library: Fbclient::fbclient, its
# headers, for programs that load the library at run time (see
# catalogue/client/ClientLibrary.h); Fbclient::library, the library linked, for
# the benchmarks' bare client programs (not on Windows).
if(WIN32)
  # Windows programs load fbclient.dll at run time: only the headers are
  # needed here. ibase.h comes from the client built for Windows
  # (KIOSK_FBCLIENT_KIT, its unpacked folder) when given; iberror.h, which
  # that kit lacks, and ibase.h otherwise from the build machine's, the same
  # on every platform. Copied into the build so that the host's other
  # headers stay out of the cross build.
  find_path(Fbclient_INCLUDE_DIR NAMES ibase.h PATHS /usr/include PATH_SUFFIXES firebird
            NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  include(FindPackageHandleStandardArgs)
  find_package_handle_standard_args(Fbclient REQUIRED_VARS Fbclient_INCLUDE_DIR)
  if(Fbclient_FOUND AND NOT TARGET Fbclient::fbclient)
    set(copied ${CMAKE_BINARY_DIR}/fbclient-include)
    set(ibase ${Fbclient_INCLUDE_DIR}/ibase.h)
    if(KIOSK_FBCLIENT_KIT)
      set(ibase ${KIOSK_FBCLIENT_KIT}/include/ibase.h)
    endif()
    file(COPY ${ibase} ${Fbclient_INCLUDE_DIR}/iberror.h DESTINATION ${copied})
    add_library(Fbclient::fbclient INTERFACE IMPORTED)
    set_target_properties(Fbclient::fbclient PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copied})
  endif()
  mark_as_advanced(Fbclient_INCLUDE_DIR)
  return()
endif()

find_path(Fbclient_INCLUDE_DIR NAMES ibase.h PATH_SUFFIXES firebird)
find_library(Fbclient_LIBRARY NAMES fbclient)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Fbclient REQUIRED_VARS Fbclient_LIBRARY Fbclient_INCLUDE_DIR)

if(Fbclient_FOUND AND NOT TARGET Fbclient::fbclient)
  add_library(Fbclient::fbclient INTERFACE IMPORTED)
  set_target_properties(Fbclient::fbclient PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${Fbclient_INCLUDE_DIR}")
  add_library(Fbclient::library UNKNOWN IMPORTED)
  set_target_properties(Fbclient::library PROPERTIES
    IMPORTED_LOCATION "${Fbclient_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Fbclient_INCLUDE_DIR}")
endif()
mark_as_advanced(Fbclient_INCLUDE_DIR Fbclient_LIBRARY)
