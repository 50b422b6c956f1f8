# What makes the same commit build the same bytes anywhere: the source and
# build folders' paths mapped away from the debug information and from
# __FILE__, and no link time in the Windows executables' headers.
# REPRODUCIBLE_COMPILE_OPTIONS and REPRODUCIBLE_LINK_OPTIONS hold them for
# the targets; SOURCE_DATE_EPOCH is the one date that dated files carry.

# The build folder is mapped last, so it wins when it lies inside the source.
set(REPRODUCIBLE_COMPILE_OPTIONS
    $<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
    $<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>)
set(REPRODUCIBLE_LINK_OPTIONS)
if(WIN32)
  list(APPEND REPRODUCIBLE_LINK_OPTIONS -Wl,--no-insert-timestamp)
endif()

# The date of the last commit unless the environment gives one; the clock
# only outside a git checkout.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR NOT SOURCE_DATE_EPOCH)
    string(TIMESTAMP SOURCE_DATE_EPOCH "%s" UTC)
    message(WARNING "Not a git checkout and no SOURCE_DATE_EPOCH: dated files carry today's date")
  endif()
endif()

# Dates written into files (the man pages' headers) are that day's, in UTC.
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
string(TIMESTAMP SOURCE_DATE "%Y-%m-%d" UTC)
