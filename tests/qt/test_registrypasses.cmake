# Records passes in the tests' own PostgreSQL cluster.
set_tests_properties(qt_test_registrypasses PROPERTIES FIXTURES_REQUIRED registry_cluster)
