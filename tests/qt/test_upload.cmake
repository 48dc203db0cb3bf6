# The HTTPS server that tests/cli/test_upload.sh runs as a process of its own.
qt_add_executable(daz-test-https-server ${CMAKE_CURRENT_SOURCE_DIR}/tools/httpsserver.cpp)
target_link_libraries(daz-test-https-server PRIVATE daz_test_support Qt6::Network)
