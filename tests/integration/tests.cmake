# One line per integration test file: kivano_integration_test(<file name> LOCKS <ports> ...)
kivano_integration_test(signin_listener_test LOCKS signin_port)
