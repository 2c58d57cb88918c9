# cmake -DGROFF=groff -DPAGE=page.1 -DTEXT=page.txt -P plain_manual.cmake
# Writes the manual page PAGE as plain text (no bold, underline or escape sequences),
# every line ended by CR LF.
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${PAGE}
                OUTPUT_VARIABLE text
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "groff could not format ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
