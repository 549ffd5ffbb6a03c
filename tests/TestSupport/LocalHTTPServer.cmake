# The local HTTP server of the web tests and benchmarks, with its TLS; the
# tests and the benchmarks each include this, whichever is built.
if(NOT TARGET corva_test_httpserver)
  find_package(OpenSSL REQUIRED)
  add_library(corva_test_httpserver STATIC
    ${PROJECT_SOURCE_DIR}/tests/TestSupport/LocalHTTPServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/TestSupport/TestCertificate.cpp)
  target_link_libraries(corva_test_httpserver PUBLIC corva_headers PRIVATE OpenSSL::SSL OpenSSL::Crypto
    corva_build_options)
endif()
