# Runs ImageMagick's compare on two pictures (cmake -DCOMPARE=... -DA=... -DB=...
# -P compare_images.cmake); passes when it exits 0 and counts 0 differing pixels.
execute_process(COMMAND ${COMPARE} -metric AE ${A} ${B} null:
  RESULT_VARIABLE status ERROR_VARIABLE metric OUTPUT_QUIET)
string(STRIP "${metric}" metric)
message("compare -metric AE ${A} ${B}: ${metric}")
if(NOT status EQUAL 0 OR NOT metric STREQUAL "0")
  message(FATAL_ERROR "the pictures differ (exit ${status}, metric ${metric})")
endif()
