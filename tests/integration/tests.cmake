# One line per integration test file:
#   kivano_integration_test(<file name> [USES <libraries>] [SUPPORT <fixtures>] [LOCKS <ports>] ...)
kivano_integration_test(sdb_link_test USES tv)
kivano_integration_test(sdb_identify_test USES tv LOCKS sdb_port)
kivano_integration_test(sdb_install_test USES tv LOCKS sdb_port)
kivano_integration_test(wizard_server_test USES platform LOCKS wizard_port)
kivano_integration_test(command_gate_test USES wizard LOCKS wizard_port)
kivano_integration_test(abandonment_test LOCKS wizard_port LABELS slow TIMEOUT 260 COST 1000)
kivano_integration_test(signin_listener_test USES signin words LOCKS signin_port)
kivano_integration_test(selftest_cli_test)
kivano_integration_test(sdb_scan_test USES tv LOCKS sdb_port)
# TVs in every state for the scan, the connect and the watch; hostile information services.
kivano_integration_test(tv_states_test USES wizard LOCKS sdb_port)
# Builds computers with several networks in network namespaces (root); skips without them.
kivano_integration_test(local_networks_test USES wizard LOCKS wizard_port)
kivano_integration_test(selftest_tv_test LOCKS sdb_port)
kivano_integration_test(tv_commands_test USES wizard SUPPORT allocations LOCKS wizard_port sdb_port)
kivano_integration_test(sdb_push_test USES tv LOCKS sdb_port)
kivano_integration_test(cert_service_test USES signing wizard SUPPORT signing)
kivano_integration_test(selftest_signer_test SUPPORT signing)
kivano_integration_test(demo_package_test)
# Page tests in headless Chromium (tests/browser), in a network namespace of their own.
add_test(NAME page_tests COMMAND ${CMAKE_SOURCE_DIR}/tests/browser/run-isolated.sh
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/browser)
set_tests_properties(page_tests PROPERTIES LABELS browser TIMEOUT 1200 COST 500
                     ENVIRONMENT "KIVANO_EXECUTABLE=$<TARGET_FILE:kivano-tv-kurulum>;KIVANO_FAKE_TV=$<$<TARGET_EXISTS:kivano-fake-tv>:$<TARGET_FILE:kivano-fake-tv>>")
if(NOT KIVANO_TEST_NETNS)
  set_tests_properties(page_tests PROPERTIES RESOURCE_LOCK "wizard_port;signin_port;sdb_port")
endif()
# ESLint over the page's script and the page tests (tests/browser/eslint.config.js).
add_test(NAME page_lint COMMAND ${CMAKE_SOURCE_DIR}/tests/browser/lint.sh)
set_tests_properties(page_lint PROPERTIES LABELS lint TIMEOUT 120)
kivano_integration_test(install_e2e_test SUPPORT signing LOCKS wizard_port signin_port sdb_port
                        info_ports)
kivano_integration_test(install_signin_test USES install SUPPORT allocations LOCKS signin_port)
kivano_integration_test(tv_info_test USES tv LOCKS info_ports)
