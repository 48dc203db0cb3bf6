# Reads the shared registry on the tests' own PostgreSQL cluster.
set_tests_properties(qt_test_sharedhistory PROPERTIES FIXTURES_REQUIRED registry_cluster)
