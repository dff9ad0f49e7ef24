# The Debian build flags for hardened programs (as `dpkg-buildflags` gives them): fortified C
# library calls, stack protector, read-only relocations bound at start. Left out for sanitizer
# and fuzz trees, whose run-time libraries bring their own checks, and for Debug builds
# (_FORTIFY_SOURCE needs optimisation).
if(NOT WIN32)
  set(corvanta_hardening_default ON)
  if(CORVANTA_SANITIZE OR CORVANTA_FUZZ)
    set(corvanta_hardening_default OFF)
  endif()
  option(CORVANTA_HARDENING "Build with the Debian hardening flags" ${corvanta_hardening_default})
  if(CORVANTA_HARDENING)
    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                        "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
endif()
