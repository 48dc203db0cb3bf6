# The writer the kill test starts and kills: the program's own file writers in a loop.
qt_add_executable(daz-test-write-loop ${CMAKE_CURRENT_SOURCE_DIR}/tools/writeloop.cpp)
target_link_libraries(daz-test-write-loop PRIVATE daz_app)
add_dependencies(qt_test_faults_kill daz-test-write-loop)
