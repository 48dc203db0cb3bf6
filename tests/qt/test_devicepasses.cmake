# The passes read from the shared registry on the tests' own PostgreSQL cluster.
set_tests_properties(qt_test_devicepasses PROPERTIES FIXTURES_REQUIRED registry_cluster)
