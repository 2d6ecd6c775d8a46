# Imported target Fbclient::fbclient for Firebird's client library.
find_path(Fbclient_INCLUDE_DIR NAMES ibase.h PATH_SUFFIXES firebird)
find_library(Fbclient_LIBRARY NAMES fbclient)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Fbclient REQUIRED_VARS Fbclient_LIBRARY Fbclient_INCLUDE_DIR)

if(Fbclient_FOUND AND NOT TARGET Fbclient::fbclient)
  add_library(Fbclient::fbclient UNKNOWN IMPORTED)
  set_target_properties(Fbclient::fbclient PROPERTIES
    IMPORTED_LOCATION "${Fbclient_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Fbclient_INCLUDE_DIR}")
endif()
mark_as_advanced(Fbclient_INCLUDE_DIR Fbclient_LIBRARY)
