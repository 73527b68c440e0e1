# cmake -DIN=... -DOUT=... -DPROJECT_VERSION=... -P configure-file.cmake:
# copies IN to OUT with @PROJECT_VERSION@ replaced, at build time. Nothing
# else is touched: a page may hold other @WORD@ texts ("@XON@").
file(READ ${IN} text)
string(REPLACE [=[@PROJECT_VERSION@]=] "${PROJECT_VERSION}" text "${text}")
file(WRITE ${OUT} "${text}")
