# The wrapper every test runs under (a private runtime folder and home), and
# the environment it runs in; a test registered by hand uses both.
set(MORVU_TEST_WRAPPER ${CMAKE_SOURCE_DIR}/tests/peers/isolated)
# GStreamer's plug-in registry is kept once per build tree: every test has a
# home of its own, and scanning the plug-ins anew in each (several seconds, far
# more on a loaded machine) made the simulated camera's doors slow to open.
set(MORVU_GST_REGISTRY ${CMAKE_BINARY_DIR}/gstreamer-registry.bin)
set(MORVU_TEST_ENV "MORVU_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QT_QPA_PLATFORM=offscreen;GST_REGISTRY=${MORVU_GST_REGISTRY}")

# Builds the registry before the first test that could need it.
add_test(NAME gst_registry COMMAND gst-inspect-1.0 rtspsrc)
set_tests_properties(gst_registry PROPERTIES ENVIRONMENT "GST_REGISTRY=${MORVU_GST_REGISTRY}"
                     FIXTURES_SETUP gst_registry TIMEOUT 300)

# A test the wrapper skips where it cannot make namespaces (see tests/peers/isolated).
set(MORVU_TEST_SKIPPED "isolated: skipped, ")

# morvu_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [PROGRAM_NAMES]
#                [NEEDS_NAMESPACES reason])
# Builds a Qt Test program and registers it with CTest, with a private
# runtime folder and home so that no test touches a real profile.
# PROGRAM_NAMES marks a test that runs or ends processes under the suite's
# program names (Tarnex ends every process of a name, whoever started it);
# such tests never run at the same time as each other.
# NEEDS_NAMESPACES marks a test that would reach the machine's own processes
# or ports without the wrapper's namespaces ("ends processes by name", "takes
# ports 80 and 554"): there it is skipped, never run.
function(morvu_add_test)
  cmake_parse_arguments(T "PROGRAM_NAMES" "NAME;TIMEOUT;NEEDS_NAMESPACES" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(wrapper ${MORVU_TEST_WRAPPER})
  if(T_NEEDS_NAMESPACES)
    list(APPEND wrapper --needs-namespaces "${T_NEEDS_NAMESPACES}")
  endif()
  add_test(NAME ${T_NAME}
           COMMAND ${wrapper} $<TARGET_FILE:${T_NAME}>)
  if(T_NEEDS_NAMESPACES)
    set_tests_properties(${T_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "${MORVU_TEST_SKIPPED}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(MORVU_SANITIZE)
    # The sanitizers slow programs down two to five times.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  # MORVU_TEST_TIMEOUT: the test's waits are bounded by its own time-out
  # (tests/peers/test_time.h); Qt Test's watchdog (5 minutes by default) is
  # given the same time, so that it never ends a test CTest still allows.
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${MORVU_TEST_ENV};QT_FONT_DPI=96;MORVU_TEST_TIMEOUT=${T_TIMEOUT};QTEST_FUNCTION_TIMEOUT=${T_TIMEOUT}000"
    FIXTURES_REQUIRED gst_registry)
  if(T_PROGRAM_NAMES)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK morvu_program_names)
  endif()
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
