# Makes a throw-away CA and a server certificate for localhost, 127.0.0.1 and ::1 with the openssl command.
# Called with -DOPENSSL=<program> -DOUT=<folder>.
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/server.ext
"basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
")
function(run)
    execute_process(COMMAND ${OPENSSL} ${ARGN} WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "openssl ${ARGN} failed: ${err}")
    endif()
endfunction()
run(req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 3650
    -subj "/O=Corvel tests/CN=Corvel test CA"
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign")
run(req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr
    -subj "/O=Corvel tests/CN=localhost")
run(x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 3650
    -extfile server.ext)
file(CHMOD ${OUT}/ca.key ${OUT}/server.key PERMISSIONS OWNER_READ OWNER_WRITE)
