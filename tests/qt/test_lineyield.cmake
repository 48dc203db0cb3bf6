# The yield counted by the shared registry on the tests' own PostgreSQL cluster.
set_tests_properties(qt_test_lineyield PROPERTIES FIXTURES_REQUIRED registry_cluster)
