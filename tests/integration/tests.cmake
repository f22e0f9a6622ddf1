# One line per integration test file: kivano_integration_test(<file name> LOCKS <ports> ...)
kivano_integration_test(cert_service_test)
kivano_integration_test(selftest_signer_test)
kivano_integration_test(demo_package_test)
