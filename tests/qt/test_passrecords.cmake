# Passes recorded through provision into the tests' own PostgreSQL cluster.
set_tests_properties(qt_test_passrecords PROPERTIES FIXTURES_REQUIRED registry_cluster)
