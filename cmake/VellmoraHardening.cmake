# Debian's hardening flags (dpkg-buildflags with hardening=+all) for every target: the
# HTTPS server parses network input. Checked on the built programs by tests/packaging.
if(NOT VELLMORA_HARDENING OR MSVC)
  return()
endif()
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
target_compile_options(vellmora_settings INTERFACE
  -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security
  # Fortify needs the optimiser: a Debug build would only warn that it is off.
  $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
  target_compile_options(vellmora_settings INTERFACE -fcf-protection)
endif()
if(NOT WIN32)
  target_link_options(vellmora_settings INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
