# API reference from the public headers, on request only (not part of "all"):
#   cmake --build <build> --target doxygen   ->  <build>/docs/api/html/index.html
# Installs Debian's doxygen first when it is missing.
configure_file(${CMAKE_SOURCE_DIR}/docs/Doxyfile.in ${CMAKE_BINARY_DIR}/docs/Doxyfile @ONLY)
add_custom_target(doxygen
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/install-deps.sh docs
  COMMAND doxygen ${CMAKE_BINARY_DIR}/docs/Doxyfile
  COMMAND ${CMAKE_COMMAND} -E echo "API reference: ${CMAKE_BINARY_DIR}/docs/api/html/index.html"
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
