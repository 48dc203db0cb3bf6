# The window's "--simulate" wiring is the program's own library.
target_link_libraries(${DAZ_QT_TESTS} PRIVATE daz_simulation)
