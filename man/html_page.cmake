# Finishes a manual page that mandoc made into HTML for the Windows archive:
#   cmake -DIN=page.raw.html -DOUT=page.html -DSELF=Quiltor -DPAGES="Tarnpack;Quiltor;Knobset" -P html_page.cmake
# Headings and list terms become plain text (mandoc makes each a link to
# itself), and every mention of another page of the set, written as
# Name(1), links to that page.
cmake_minimum_required(VERSION 3.20)
file(READ "${IN}" html)
# mandoc's self-links hold text and markup but never another link: each one
# ends at the first </a> after it.
set(rest "${html}")
set(html "")
while(TRUE)
  string(FIND "${rest}" "<a class=\"permalink\" href=\"#" start)
  if(start EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" 0 ${start} before)
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" ">" open_end)
  math(EXPR open_end "${open_end} + 1")
  string(SUBSTRING "${rest}" ${open_end} -1 rest)
  string(FIND "${rest}" "</a>" close)
  string(SUBSTRING "${rest}" 0 ${close} inside)
  math(EXPR close "${close} + 4")
  string(SUBSTRING "${rest}" ${close} -1 rest)
  string(APPEND html "${before}${inside}")
endwhile()
string(APPEND html "${rest}")
foreach(page ${PAGES})
  if(NOT page STREQUAL SELF)
    string(REPLACE "<b>${page}</b>(1)" "<a href=\"${page}.html\"><b>${page}</b>(1)</a>" html "${html}")
  endif()
endforeach()
file(WRITE "${OUT}" "${html}")
