# Makes Pelorin's help page from the user sections of README.md.
#
#   cmake -DREADME=README.md -DOUTPUT=help.html -DVERSION=1.0.0 \
#         "-DSECTIONS=Using Pelorin|Settings" -P make_help.cmake
#
# SECTIONS lists the README's level-2 headings to take, separated by "|";
# each section runs to the next level-2 heading and keeps its level-3 ones.
# The Markdown the README uses is understood: headings, paragraphs, "- " and
# "1. " lists, tables (a "\|" in a cell is a "|"), indented and fenced code,
# **bold** and `code`; HTML comments are dropped. Everything else is shown as
# text, escaped.
cmake_minimum_required(VERSION 3.25)

foreach(_required README OUTPUT SECTIONS)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "make_help.cmake: -D${_required}=... is required")
  endif()
endforeach()
string(REPLACE "|" ";" _wanted "${SECTIONS}")

file(READ "${README}" _text)
# CMake lists split at ";" and treat "[", "]" and "\" specially: those are
# kept as placeholders while the text is a list of lines and put back in the
# finished page. Each line gets a leading "L" so that empty lines stay items.
string(REPLACE "\\" "@BS@" _text "${_text}")
string(REPLACE ";" "@SC@" _text "${_text}")
string(REPLACE "[" "@LB@" _text "${_text}")
string(REPLACE "]" "@RB@" _text "${_text}")
string(REPLACE "\n" ";L" _lines "L${_text}")

set(_html "")
set(_block "")       # "", p, ul, ol, pre, fence, table
set(_taking FALSE)
set(_found "")
set(_row 0)
set(_pending "")

function(inline _in _out)
  set(_s "${_in}")
  string(REPLACE "&" "&amp;" _s "${_s}")
  string(REPLACE "<" "&lt;" _s "${_s}")
  string(REPLACE ">" "&gt;" _s "${_s}")
  string(REGEX REPLACE "`([^`]*)`" "<code>\\1</code>" _s "${_s}")
  string(REGEX REPLACE "\\*\\*([^*]+)\\*\\*" "<strong>\\1</strong>" _s "${_s}")
  set(${_out} "${_s}" PARENT_SCOPE)
endfunction()

function(escape _in _out)
  set(_s "${_in}")
  string(REPLACE "&" "&amp;" _s "${_s}")
  string(REPLACE "<" "&lt;" _s "${_s}")
  string(REPLACE ">" "&gt;" _s "${_s}")
  set(${_out} "${_s}" PARENT_SCOPE)
endfunction()

# A paragraph or list item is formatted whole, so `code` and **bold** may
# run over a line break.
macro(flush_text)
  if(NOT _pending STREQUAL "")
    inline("${_pending}" _pending)
    string(APPEND _html "${_pending}")
    set(_pending "")
  endif()
endmacro()

# Ends the open block.
macro(close_block)
  flush_text()
  if(_block STREQUAL "p")
    string(APPEND _html "</p>\n")
  elseif(_block STREQUAL "ul")
    string(APPEND _html "</li></ul>\n")
  elseif(_block STREQUAL "ol")
    string(APPEND _html "</li></ol>\n")
  elseif(_block STREQUAL "pre" OR _block STREQUAL "fence")
    string(REGEX REPLACE "\n+$" "\n" _html "${_html}")
    string(APPEND _html "</code></pre>\n")
  elseif(_block STREQUAL "table")
    string(APPEND _html "</table>\n")
  endif()
  set(_block "")
endmacro()

foreach(_raw IN LISTS _lines)
  string(SUBSTRING "${_raw}" 1 -1 _line)

  # Inside a fence nothing but its end counts.
  if(_block STREQUAL "fence")
    if(_line MATCHES "^```" AND _taking)
      close_block()
    elseif(_line MATCHES "^```")
      set(_block "")
    elseif(_taking)
      escape("${_line}" _code)
      string(APPEND _html "${_code}\n")
    endif()
    continue()
  endif()

  if(_line MATCHES "^## (.*)$")
    close_block()
    set(_title "${CMAKE_MATCH_1}")
    list(FIND _wanted "${_title}" _index)
    if(_index LESS 0)
      set(_taking FALSE)
      continue()
    endif()
    set(_taking TRUE)
    list(APPEND _found "${_title}")
    inline("${_title}" _title)
    string(APPEND _html "<h2>${_title}</h2>\n")
    continue()
  endif()
  if(NOT _taking)
    if(_line MATCHES "^```")
      set(_block "fence")
    endif()
    continue()
  endif()

  if(_line MATCHES "^```")
    close_block()
    set(_block "fence")
    string(APPEND _html "<pre><code>")
  elseif(_line MATCHES "^### (.*)$")
    close_block()
    inline("${CMAKE_MATCH_1}" _title)
    string(APPEND _html "<h3>${_title}</h3>\n")
  elseif(_line MATCHES "^<!--.*-->$")
    # A marker for the tests, not for readers.
  elseif(_line MATCHES "^[ \t]*$")
    if(NOT _block STREQUAL "pre")
      close_block()
    else()
      string(APPEND _html "\n")
    endif()
  elseif(_line MATCHES "^    (.*)$" AND (_block STREQUAL "" OR _block STREQUAL "pre"))
    if(_block STREQUAL "")
      set(_block "pre")
      string(APPEND _html "<pre><code>")
    endif()
    escape("${CMAKE_MATCH_1}" _code)
    string(APPEND _html "${_code}\n")
  elseif(_line MATCHES "^\\|")
    if(NOT _block STREQUAL "table")
      close_block()
      set(_block "table")
      set(_row 0)
      string(APPEND _html "<table>\n")
    endif()
    if(_line MATCHES "^\\|[-| :]+\\|?$")
      continue()  # the line under the header
    endif()
    # "\|" is a "|" inside a cell (as in `nearest\|smooth`), not a border.
    string(REPLACE "@BS@|" "@VB@" _cells "${_line}")
    string(REGEX REPLACE "^\\| *" "" _cells "${_cells}")
    string(REGEX REPLACE " *\\|$" "" _cells "${_cells}")
    string(REGEX REPLACE " *\\| *" ";" _cells "${_cells}")
    if(_row EQUAL 0)
      set(_cell "th")
    else()
      set(_cell "td")
    endif()
    string(APPEND _html "<tr>")
    foreach(_c IN LISTS _cells)
      inline("${_c}" _c)
      string(APPEND _html "<${_cell}>${_c}</${_cell}>")
    endforeach()
    string(APPEND _html "</tr>\n")
    math(EXPR _row "${_row} + 1")
  elseif(_line MATCHES "^(- |[0-9]+\\. )(.*)$")
    # "- " starts an item of a bulleted list, "1. " one of a numbered list.
    set(_item "${CMAKE_MATCH_2}")
    set(_list "ol")
    if(CMAKE_MATCH_1 STREQUAL "- ")
      set(_list "ul")
    endif()
    if(_block STREQUAL "${_list}")
      flush_text()
      string(APPEND _html "</li>\n<li>")
    else()
      close_block()
      set(_block "${_list}")
      string(APPEND _html "<${_list}>\n<li>")
    endif()
    set(_pending "${_item}")
  else()
    string(STRIP "${_line}" _stripped)
    if(_block STREQUAL "p" OR _block STREQUAL "ul" OR _block STREQUAL "ol")
      string(APPEND _pending "\n${_stripped}")
    else()
      close_block()
      set(_block "p")
      string(APPEND _html "<p>")
      set(_pending "${_stripped}")
    endif()
  endif()
endforeach()
close_block()

# A section renamed in the README must not vanish from the help unnoticed.
foreach(_title IN LISTS _wanted)
  list(FIND _found "${_title}" _index)
  if(_index LESS 0)
    message(FATAL_ERROR "make_help.cmake: README.md has no section \"## ${_title}\"")
  endif()
endforeach()

set(_page "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>Pelorin ${VERSION} Help</title>
<style>
body { font-family: sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
code, pre { font-family: monospace; }
pre { background: #f2f2f2; padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
</style>
</head>
<body>
<h1>Pelorin ${VERSION}</h1>
<p>Pelorin makes JPEG pictures smaller.</p>
${_html}</body>
</html>
")
string(REPLACE "@VB@" "|" _page "${_page}")
string(REPLACE "@BS@" "\\" _page "${_page}")
string(REPLACE "@SC@" ";" _page "${_page}")
string(REPLACE "@LB@" "[" _page "${_page}")
string(REPLACE "@RB@" "]" _page "${_page}")
# Replaced only when it changed, so an unchanged README rebuilds nothing.
file(WRITE "${OUTPUT}.new" "${_page}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
