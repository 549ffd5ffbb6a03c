# The transport kit's test servers (table database, NAT facilitator, NAT
# type, and the multiplayer layer's master server, proxy and connection
# tester), for the tests and the benchmarks, whichever is built.
if(NOT TARGET corva_test_transportservers)
  add_library(corva_test_transportservers STATIC
    ${PROJECT_SOURCE_DIR}/tests/TestSupport/LocalTransportServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/TestSupport/LocalTableServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/TestSupport/LocalNATFacilitator.cpp
    ${PROJECT_SOURCE_DIR}/tests/TestSupport/LocalNATTypeServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/TestSupport/LocalMasterServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/TestSupport/LocalProxyServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/TestSupport/LocalConnectionTester.cpp)
  target_link_libraries(corva_test_transportservers PUBLIC corva_headers PRIVATE corva_build_options)
endif()
