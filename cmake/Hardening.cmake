# The hardening Debian builds its own packages with: position-independent
# executables, full RELRO, fortified libc calls and stack protection.
# A Windows program gets address randomisation and no-execute data from the
# mingw-w64 linker's defaults; these flags are for ELF and glibc.
option(KIOSK_HARDENING "Build with Debian's hardening flags" ON)
if(KIOSK_HARDENING AND NOT WIN32)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Fortified calls need the optimiser; a Debug build would only warn.
  add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
