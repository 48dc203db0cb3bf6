target_link_libraries(${DAZ_QT_TESTS} PRIVATE PostgreSQL::PostgreSQL)
