# The hardening Debian builds its own packages with: position-independent
# executables, full RELRO, fortified libc calls and stack protection.
option(KIOSK_HARDENING "Build with Debian's hardening flags" ON)
if(KIOSK_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Fortified calls need the optimiser; a Debug build would only warn.
  add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
