# Every third-party library comes from a Debian package (scripts/setup installs them). Packages that only
# a library without code yet will use (Bullet, Box2D, FreeType, Vorbis) are looked up next to that
# library once its sources land, so configuring does not need them before then.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(SDL2 REQUIRED)
# Header-only parts so far (pool, signals2, multiprecision, random); a library that needs a compiled
# component asks for it.
find_package(Boost 1.81 REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)

# picojson is a single header in /usr/include.
find_path(PICOJSON_INCLUDE_DIR picojson.h REQUIRED)
add_library(picojson INTERFACE)
target_include_directories(picojson SYSTEM INTERFACE ${PICOJSON_INCLUDE_DIR})

if(VEMRA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VEMRA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
