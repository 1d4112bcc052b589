# Writes a text file of the Windows download with CR LF line ends (cmake -P):
#   cmake -DSOURCE=<file> -DOUTPUT=<file> [-DMANDOC=<mandoc>] -P windows_text.cmake
# With MANDOC, SOURCE is a manual page, rendered as UTF-8 text 78 columns wide without the
# terminal's overstriking (bold and underline); otherwise SOURCE is copied as it is.
if(DEFINED MANDOC)
  execute_process(COMMAND ${MANDOC} -T utf8 -O width=78 ${SOURCE} OUTPUT_VARIABLE text
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "mandoc could not render ${SOURCE}")
  endif()
  # A character followed by a backspace is printed over by the next one.
  string(ASCII 8 backspace)
  string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
else()
  file(READ ${SOURCE} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
