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
  # A character followed by a backspace is printed over by the next one: the whole character goes,
  # all the bytes of its UTF-8 (a bold µ is c2 b5 08 c2 b5), so that the text stays UTF-8.
  string(ASCII 8 backspace)
  string(ASCII 128 continuation_first)
  string(ASCII 191 continuation_last)
  string(ASCII 192 lead_first)
  string(ASCII 255 lead_last)
  set(continuation "[${continuation_first}-${continuation_last}]")
  set(lead "[${lead_first}-${lead_last}]")
  set(single "[^\n${continuation_first}-${continuation_last}${lead_first}-${lead_last}]")
  string(REGEX REPLACE "(${single}|${lead}${continuation}*)${backspace}" "" text "${text}")
else()
  file(READ ${SOURCE} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
