# Writes a help2man include file with the help of each of the lab's commands, since help2man
# itself reads only the top-level --help.
#   cmake -DLAB=path -DOUT=file -P lab_commands.cmake
# The commands are those the top-level help lists, so a new one joins the page by itself.
execute_process(COMMAND ${LAB} --help OUTPUT_VARIABLE top_help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${LAB} --help exited with ${status}")
endif()
string(REGEX MATCH "\nSubcommands:\n(  [a-z][^\n]*\n)+" listed "${top_help}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" commands "${listed}")
list(TRANSFORM commands STRIP)
if(NOT commands)
    message(FATAL_ERROR "${LAB} --help lists no commands")
endif()
set(text "[COMMANDS]\n")
foreach(command ${commands})
    execute_process(COMMAND ${LAB} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${LAB} ${command} --help exited with ${status}")
    endif()
    # The exit statuses have a section of their own, not a copy under every command.
    string(REGEX REPLACE "\nExit status:.*$" "\n" help "${help}")
    # As roff text: backslashes written out, minus signs that stay minus signs (so that options
    # copied from the page work), and no line taken for a request.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REPLACE "-" "\\-" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND text ".SS \"organisms-lab ${command}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUT}.part "${text}")
file(RENAME ${OUT}.part ${OUT})
