# One warnings target linked into every target of the project. Warnings are
# always on; the project's own scripts make them errors with ORVEL_WERROR,
# while packagers and users building with their own flags get them as
# warnings.
option(ORVEL_WERROR "Treat compiler warnings as errors" OFF)

add_library(orvel_warnings INTERFACE)
target_compile_options(orvel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual $<$<BOOL:${ORVEL_WERROR}>:-Werror>)
