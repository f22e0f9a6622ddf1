# One line per integration test file: kivano_integration_test(<file name> LOCKS <ports> ...)
kivano_integration_test(sdb_link_test)
kivano_integration_test(sdb_identify_test LOCKS sdb_port)
kivano_integration_test(sdb_install_test LOCKS sdb_port)
