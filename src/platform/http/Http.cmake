# The HTTP client on libsoup-3, with PNG/JPEG decoding into textures and multipart forms.
# Written so that it also works as this folder's CMakeLists.txt.
pkg_check_modules(STEPBACK_HTTP_DEPS REQUIRED IMPORTED_TARGET libsoup-3.0 gio-2.0 glib-2.0 libpng libturbojpeg)

stepback_library(stepback_platform_http
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MultipartForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PictureDecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SoupHttp.cpp
  LIBS stepback_engine PkgConfig::STEPBACK_HTTP_DEPS)
