# One line per integration test file: kivano_integration_test(<file name> LOCKS <ports> ...)
kivano_integration_test(wizard_server_test LOCKS wizard_port)
kivano_integration_test(command_gate_test LOCKS wizard_port)
kivano_integration_test(abandonment_test LOCKS wizard_port LABELS slow TIMEOUT 260)
